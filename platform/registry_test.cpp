/*
 * Tests for the file-backed registry. Each test gets a fresh temporary directory named by
 * ZORVAN_REGISTRY, writes through RegWriteString, and then reads, lists or deletes through the
 * other Reg calls. The tests cover several cases: names and values holding line-syntax characters
 * must come back unchanged, keys and names match without regard to case, and read bounds count the
 * terminator. They also cover malformed keys, subkey deletion, hand-edited hive files, directory
 * lookup, and two processes writing at the same time.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/test_support.h"

namespace zv {
namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZORVAN";

class RegistryTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // Members are built in declaration order, so dir_ exists before env_ reads its path; env_ is
  // destroyed first, so the variable is restored before the directory is removed.
  testing::ScopedEnv env_{"ZORVAN_REGISTRY", dir_.path()};
};

TEST_F(RegistryTest, ValuesWithAwkwardBytesRoundTrip) {
  // The cases are an empty value, CR/LF and tab, brackets, '%', spaces at both ends, non-ASCII
  // UTF-8 and an embedded NUL; the length argument keeps the NUL, where a plain literal would stop
  // at it.
  const std::string values[] = {
      "/home/user/.local/opt/zorvan",
      "",
      "two\nlines\r\nand a tab\t",
      "100% = [not a key]",
      "  leading and trailing spaces  ",
      "%41 stays %41",
      "歌手-歌名",
      std::string("nul\0inside", 10),
  };
  // Every value is written before any is read, so a later write that damages an earlier entry in
  // the hive is caught.
  for (std::size_t i = 0; i < std::size(values); ++i)
    ASSERT_EQ(RegWriteString(kKey, "V" + std::to_string(i), values[i]), RegResult::kOk);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    std::string out;
    EXPECT_EQ(RegReadString(kKey, "V" + std::to_string(i), &out), RegResult::kOk);
    EXPECT_EQ(out, values[i]) << i;
  }
}

TEST_F(RegistryTest, NamesWithSeparatorsAndLineSyntaxRoundTrip) {
  // The names cover the empty name, '=', brackets, a leading '#', '%' and non-ASCII text; the
  // listing is expected in write order.
  const std::string names[] = {"", "a=b", "[section]", "#comment", "50%", "名字"};
  for (const auto& n : names) ASSERT_EQ(RegWriteString(kKey, n, "v:" + n), RegResult::kOk);
  // A key whose name contains brackets goes to another key and must not appear in kKey's listing.
  ASSERT_EQ(RegWriteString("HKEY_LOCAL_MACHINE\\odd]key[", "x", "y"), RegResult::kOk);
  std::vector<std::string> listed;
  ASSERT_EQ(RegListValues(kKey, &listed), RegResult::kOk);
  EXPECT_EQ(listed, std::vector<std::string>(std::begin(names), std::end(names)));
  for (const auto& n : names) {
    std::string out;
    EXPECT_EQ(RegReadString(kKey, n, &out), RegResult::kOk) << n;
    EXPECT_EQ(out, "v:" + n);
  }
  std::string out;
  EXPECT_EQ(RegReadString("HKEY_LOCAL_MACHINE\\odd]key[", "x", &out), RegResult::kOk);
}

TEST_F(RegistryTest, KeysAndValuesIgnoreCaseAndKeepFirstSpelling) {
  ASSERT_EQ(RegWriteString(kKey, "MINI_HOME_PATH", "/a"), RegResult::kOk);
  ASSERT_EQ(RegWriteString("hkey_local_machine\\software\\zorvan", "mini_home_path", "/b"),
            RegResult::kOk);
  // The short root HKLM, a doubled separator and a trailing separator all address kKey, because
  // "Other" is listed there.
  ASSERT_EQ(RegWriteString("HKLM\\\\SOFTWARE\\Zorvan\\", "Other", "x"), RegResult::kOk);
  std::string out;
  EXPECT_EQ(RegReadString("HKEY_LOCAL_MACHINE\\SoftWare\\ZORVAN", "Mini_Home_Path", &out),
            RegResult::kOk);
  EXPECT_EQ(out, "/b");
  std::vector<std::string> names;
  ASSERT_EQ(RegListValues(kKey, &names), RegResult::kOk);
  // The second write used lower case but the name keeps its first spelling.
  EXPECT_EQ(names, (std::vector<std::string>{"MINI_HOME_PATH", "Other"}));
  // The hive is a readable text file.
  EXPECT_NE(testing::ReadFile(dir_ / "HKEY_LOCAL_MACHINE.reg").find("MINI_HOME_PATH=/b\n"),
            std::string::npos);
}

TEST_F(RegistryTest, ReadBoundCountsTheTerminator) {
  // 259 bytes plus a terminator need 260, so a bound of 260 succeeds and a bound of 259 gives
  // kMoreData.
  ASSERT_EQ(RegWriteString(kKey, "P", std::string(259, 'x')), RegResult::kOk);
  std::string out = "old";
  EXPECT_EQ(RegReadString(kKey, "P", &out, 260), RegResult::kOk);
  EXPECT_EQ(out.size(), 259u);
  EXPECT_EQ(RegReadString(kKey, "P", &out, 259), RegResult::kMoreData);
  // On kMoreData the old contents of out are replaced by an empty string, not left as they were.
  EXPECT_EQ(out, "");
}

TEST_F(RegistryTest, MissingAndMalformed) {
  std::string out;
  // A hive file that does not exist yet means kNotFound, not kError.
  EXPECT_EQ(RegReadString(kKey, "X", &out), RegResult::kNotFound);  // no hive file yet
  EXPECT_FALSE(RegKeyExists(kKey));
  ASSERT_EQ(RegWriteString(kKey, "X", "1"), RegResult::kOk);
  EXPECT_EQ(RegReadString(kKey, "Y", &out), RegResult::kNotFound);
  EXPECT_EQ(RegReadString("HKEY_LOCAL_MACHINE\\SOFTWARE\\OTHER", "X", &out), RegResult::kNotFound);
  EXPECT_EQ(RegDeleteValue(kKey, "Y"), RegResult::kNotFound);
  EXPECT_EQ(RegDeleteKey("HKEY_LOCAL_MACHINE\\NOPE"), RegResult::kNotFound);
  // Keys with no HKEY_ root, a lone separator, or a root name that is ".." or empty are rejected
  // with kError for both writing and reading.
  for (const char* bad : {"", "\\", "SOFTWARE\\ZORVAN", "HKEY_../x\\y", "HKEY_\\x"}) {
    EXPECT_EQ(RegWriteString(bad, "X", "1"), RegResult::kError) << bad;
    EXPECT_EQ(RegReadString(bad, "X", &out), RegResult::kError) << bad;
  }
  // A hive root itself cannot be deleted.
  EXPECT_EQ(RegDeleteKey("HKEY_LOCAL_MACHINE"), RegResult::kError);
}

TEST_F(RegistryTest, DeleteValueKeepsKeyAndDeleteKeyTakesSubkeys) {
  ASSERT_EQ(RegWriteString(kKey, "A", "1"), RegResult::kOk);
  ASSERT_EQ(RegWriteString(std::string(kKey) + "\\Sub\\Deeper", "B", "2"), RegResult::kOk);
  ASSERT_EQ(RegWriteString("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZORVANX", "C", "3"), RegResult::kOk);
  // The parent key exists although only its descendants were written; the lower-case "sub" shows
  // that subkey lookup also ignores case.
  EXPECT_TRUE(RegKeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  EXPECT_TRUE(RegKeyExists(std::string(kKey) + "\\sub"));

  ASSERT_EQ(RegDeleteValue(kKey, "a"), RegResult::kOk);
  EXPECT_TRUE(RegKeyExists(kKey));
  // The prefilled entry shows that RegListValues replaces the vector rather than appending to it.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(RegListValues(kKey, &names), RegResult::kOk);
  EXPECT_TRUE(names.empty());

  ASSERT_EQ(RegDeleteKey(kKey), RegResult::kOk);
  EXPECT_FALSE(RegKeyExists(kKey));
  EXPECT_FALSE(RegKeyExists(std::string(kKey) + "\\Sub\\Deeper"));
  std::string out;
  // Deleting a key must match whole path components, so ZORVANX keeps its value.
  EXPECT_EQ(RegReadString("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZORVANX", "C", &out), RegResult::kOk)
      << "a sibling whose name merely starts the same must survive";
}

TEST_F(RegistryTest, HandEditedHiveWithCrlfAndCommentsIsRead) {
  // The hive format: a [key] line without the root, NAME=value lines, CRLF endings, '#' comments,
  // blank lines and lines without '=' (skipped).
  testing::WriteFile(dir_ / "HKEY_LOCAL_MACHINE.reg",
                     "# edited by hand\r\n[SOFTWARE\\ZORVAN]\r\nMINI_HOME_PATH=/opt/z\r\n"
                     "junk line without equals\r\n\r\nNEW_VERSION=setup 2.exe\r\n");
  std::string out;
  EXPECT_EQ(RegReadString(kKey, "MINI_HOME_PATH", &out), RegResult::kOk);
  EXPECT_EQ(out, "/opt/z");
  EXPECT_EQ(RegReadString(kKey, "NEW_VERSION", &out), RegResult::kOk);
  EXPECT_EQ(out, "setup 2.exe");
}

TEST_F(RegistryTest, UnwritableRegistryDirectoryIsAnError) {
  testing::WriteFile(dir_ / "file", "x");
  // The registry directory would have to lie under a regular file, so it cannot be created; both
  // writing and reading then return kError.
  testing::ScopedEnv env("ZORVAN_REGISTRY", dir_ / "file/registry");
  EXPECT_EQ(RegWriteString(kKey, "X", "1"), RegResult::kError);
  std::string out;
  EXPECT_EQ(RegReadString(kKey, "X", &out), RegResult::kError);
}

TEST_F(RegistryTest, DirectoryFallsBackToXdgConfigHome) {
  // An empty ZORVAN_REGISTRY counts as unset, and the directory becomes
  // $XDG_CONFIG_HOME/zorvan/registry.
  testing::ScopedEnv none("ZORVAN_REGISTRY", "");
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir_ / "cfg");
  EXPECT_EQ(RegistryDirectory(), dir_ / "cfg/zorvan/registry");
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerWriter = 200;
  ASSERT_TRUE(testing::RunInChildProcesses(2, [](int w) {
    bool ok = true;
    for (int i = 0; i < kPerWriter; ++i) {
      std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      // The call comes before "&& ok" so every write still runs after one fails.
      ok = RegWriteString(kKey, name, std::to_string(i * 7)) == RegResult::kOk && ok;
    }
    return ok;
  }));
  std::vector<std::string> names;
  ASSERT_EQ(RegListValues(kKey, &names), RegResult::kOk);
  EXPECT_EQ(names.size(), 2u * kPerWriter);
  // 400 names, all distinct, means neither process overwrote the other's additions.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 2u * kPerWriter);
  std::string out;
  EXPECT_EQ(RegReadString(kKey, "w1_199", &out), RegResult::kOk);
  // The last name from writer 1 is w1_199, whose value is 199*7 = 1393.
  EXPECT_EQ(out, std::to_string(199 * 7));
}

}  // namespace
}  // namespace zv
