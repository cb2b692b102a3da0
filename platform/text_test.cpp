#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv {
namespace {

TEST(CopyToField, NeverSplitsACharacterAndTerminatesWhenThereIsRoom) {
  struct Case {
    // The 16-byte buffer is filled with 'X', so any byte written beyond c.size shows up.
    const char* src;
    std::size_t size;
    const char* want;  // bytes copied
    bool whole;
    bool terminated;
  } cases[] = {
      {"abc", 8, "abc", true, true},
      {"abcd", 4, "abcd", true, false},        // exactly the field: no terminator
      {"abcde", 4, "abcd", false, false},
      {"中文", 4, "中", false, true},           // 3-byte characters: cut before the second
      {"中文", 6, "中文", true, false},
      {"a中", 3, "a", false, true},
      {"", 1, "", true, true},
  };
  for (const auto& c : cases) {
    char field[16];
    std::memset(field, 'X', sizeof field);
    EXPECT_EQ(CopyToField(field, c.size, c.src), c.whole) << c.src;
    EXPECT_EQ(std::string(FieldView(field, c.size)), c.want) << c.src;
    // The terminator, if any, must come right after the bytes copied.
    EXPECT_EQ(field[std::strlen(c.want)] == '\0', c.terminated) << c.src;
    // Every case has a size below 16, so field[c.size] lies inside the buffer and must still be
    // 'X'.
    EXPECT_EQ(field[c.size], 'X') << "wrote past the field: " << c.src;
  }
}

TEST(CopyWholeToField, RefusesWhatDoesNotFitWithItsTerminator) {
  char path[8];
  std::memset(path, 'X', sizeof path);
  EXPECT_FALSE(CopyWholeToField(path, "/a/b/cde"));  // 8 bytes + NUL does not fit
  // A refused copy leaves the buffer as it was.
  EXPECT_EQ(path[0], 'X');
  EXPECT_TRUE(CopyWholeToField(path, "/a/b/cd"));
  EXPECT_STREQ(path, "/a/b/cd");
}

TEST(Utf8, ValidityAndCaseHelpers) {
  EXPECT_TRUE(IsValidUtf8("héllo 中文"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  // An overlong two-byte form, rejected by the 0xC0/0xC1 lead-byte check.
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
  EXPECT_FALSE(IsValidUtf8("\xB8\xE8"));  // GBK bytes
  EXPECT_TRUE(EqualsIgnoreCase("RegServer", "REGSERVER"));
  EXPECT_FALSE(EqualsIgnoreCase("ZorvanUI", "ZorvanU"));
  EXPECT_TRUE(StartsWithIgnoreCase("recosvr=x", "RECOSVR"));
  EXPECT_TRUE(EndsWithIgnoreCase("song.MP3", ".mp3"));
  // The bytes of the multi-byte Ä are at or above 0x80 and are left as they are.
  EXPECT_EQ(AsciiLower("ÄBC"), "Äbc");
}

}  // namespace
}  // namespace zv
