/*
 * Checks DecodeLegacyText on ASCII, GBK, mixed and Latin-1 samples, each case carrying the rule it
 * exercises. A second test runs the three helpers on their own.
 */
#include "tags/legacy_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

// GBK bytes of some Chinese texts, written as older software stored them.
const std::string kZhouJielun = "\xd6\xdc\xbd\xdc\xc2\xd7";  // 周杰伦
const std::string kAi = "\xb0\xae";                          // 爱
// Both bytes are Latin-1 letters, so this pair reads as Latin-1 only inside a word; followed by a
// blank, it decodes as Chinese.
const std::string kWo = "\xce\xd2";                          // 我 (both bytes Latin-1 letters)

TEST(DecodeLegacyText, ChineseOrLatin1ByTheLookOfTheBytes) {
  struct Case {
    std::string bytes;
    std::string want;  // UTF-8
    const char* why;
  } cases[] = {
      {"Yesterday", "Yesterday", "plain ASCII"},
      {"", "", "empty"},
      {kZhouJielun, "周杰伦", "GBK text"},
      {"Jay " + kZhouJielun + " - " + kAi, "Jay 周杰伦 - 爱", "GBK mixed with ASCII"},
      {kAi, "爱", "one character alone"},
      {kWo + " love", "我 love", "a pair of letters outside a word is Chinese"},
      {"Caf\xe9", "Café", "Latin-1 accented letter"},
      {"M\xf6tley Cr\xfc" "e", "Mötley Crüe", "separate accented letters"},
      {"Can\xe7\xe3o", "Canção", "two accented letters inside a word"},
      {"Don\x92t", "Don\xc2\x92t", "a lone high byte before ASCII stays Latin-1"},
      {"\xd6\xdc\xbd", "\xc3\x96\xc3\x9c\xc2\xbd", "cut GBK (no trail byte) is not GBK"},
      {"\xff\xfe\xfd", "\xc3\xbf\xc3\xbe\xc3\xbd", "0xFF is no GBK lead byte"},
      {"\xb0\x20\xb0\x20", "\xc2\xb0 \xc2\xb0 ", "a blank is no GBK trail byte"},
  };
  // The why text is printed on a failure to show which case broke.
  for (const auto& c : cases) EXPECT_EQ(DecodeLegacyText(c.bytes), c.want) << c.why;
}

TEST(DecodeLegacyText, HeuristicParts) {
  EXPECT_TRUE(IsGbkText(kZhouJielun));
  EXPECT_FALSE(IsGbkText("ascii only"));  // no double-byte character
  EXPECT_FALSE(IsPlausibleLatin1(kZhouJielun));
  EXPECT_TRUE(IsPlausibleLatin1("na\xefve"));
  std::string out;
  EXPECT_TRUE(GbkToUtf8(kAi, &out));
  EXPECT_EQ(out, "爱");
  // A lone lead byte is not complete GBK, so nothing converts and the call returns false.
  EXPECT_FALSE(GbkToUtf8("\xb0", &out));
}

}  // namespace
}  // namespace zv
