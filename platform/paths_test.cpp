/*
 * Tests the path helpers: separator handling in JoinPath and SplitLastSeparator, and
 * case-insensitive lookup in ResolvePath against a temporary tree. Also covers the home directory
 * read from the registry with its length limit, and the executable and XDG directories.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry.h"
#include "platform/test_support.h"

namespace zv {
namespace {

TEST(JoinPath, OneSeparatorAndForwardSlashes) {
  struct Case {
    const char *a, *b, *want;
  } cases[] = {
      {"/opt/z", "Data\\my.dat", "/opt/z/Data/my.dat"},
      {"/opt/z/", "\\Data\\my.dat", "/opt/z/Data/my.dat"},
      {"/opt/z\\", "conf.ini", "/opt/z/conf.ini"},
      {"", "\\data\\agent.log", "/data/agent.log"},  // an empty home, as appending does
      {"/", "x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.want) << c.a << " + " << c.b;
}

TEST(SplitLastSeparator, EitherSeparator) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(SplitLastSeparator("/a/b\\c.mp3"), (P{"/a/b", "c.mp3"}));
  EXPECT_EQ(SplitLastSeparator("C:\\x/y"), (P{"C:\\x", "y"}));
  EXPECT_EQ(SplitLastSeparator("name"), (P{"", "name"}));
  // The root separator is dropped too, leaving an empty directory part.
  EXPECT_EQ(SplitLastSeparator("/top"), (P{"", "top"}));
}

TEST(ResolvePath, FindsEachComponentWithoutRegardToCase) {
  testing::TempDir home;
  // The tree holds Data/Sub, Data/taginfo.dat and conf.ini; the lookups below differ from it only
  // in case, apart from the missing names.
  std::filesystem::create_directories(home / "Data/Sub");
  testing::WriteFile(home / "Data/taginfo.dat", "t");
  testing::WriteFile(home / "conf.ini", "c");
  // The last two rows keep missing names as written: UIA.log lands in the existing Data, and
  // nothing below the absent nope is searched.
  struct Case {
    std::string in, want;
  } cases[] = {
      {home / "Data/taginfo.dat", home / "Data/taginfo.dat"},
      {home / "data\\TagInfo.DAT", home / "Data/taginfo.dat"},
      {home / "Conf.ini", home / "conf.ini"},
      {home / "DATA/sub/", home / "Data/Sub/"},
      // A file still to be created goes into the directory that exists.
      {home / "data/UIA.log", home / "Data/UIA.log"},
      {home / "nope/Data/x", home / "nope/Data/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.in), c.want) << c.in;
}

TEST(ResolvePath, PrefersTheExactNameAndElseTheFirstInByteOrder) {
  testing::TempDir home;
  testing::WriteFile(home / "conf.INI", "1");
  testing::WriteFile(home / "Conf.ini", "2");
  EXPECT_EQ(ResolvePath(home / "conf.INI"), home / "conf.INI");
  // CONF.ini matches both files, and 'C' sorts before 'c' in byte order, so Conf.ini is chosen;
  // the exact conf.INI above is found without any search.
  EXPECT_EQ(ResolvePath(home / "CONF.ini"), home / "Conf.ini");
}

TEST(HomeDirectory, ComesFromTheRegistryAndRefusesAnOverlongValue) {
  testing::TempDir reg;
  // With the variable pointing at a fresh temporary directory, the value is missing at first, so
  // the home is empty.
  testing::ScopedEnv env("ZORVAN_REGISTRY", reg.path());
  const char* key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZORVAN";
  EXPECT_EQ(HomeDirectory(), "");
  ASSERT_EQ(RegWriteString(key, "MINI_HOME_PATH", "/opt/zorvan"), RegResult::kOk);
  EXPECT_EQ(HomeDirectory(), "/opt/zorvan");
  EXPECT_EQ(HomePath("Data\\my.dat"), "/opt/zorvan/Data/my.dat");
  // A leading '/' plus 259 bytes makes 260 bytes, which with its terminator exceeds the 260-byte
  // buffer and is refused whole.
  ASSERT_EQ(RegWriteString(key, "MINI_HOME_PATH", "/" + std::string(259, 'h')), RegResult::kOk);
  EXPECT_EQ(HomeDirectory(), "") << "a cut path would name another directory";
  // 259 bytes plus the terminator fit the buffer exactly.
  ASSERT_EQ(RegWriteString(key, "MINI_HOME_PATH", "/" + std::string(258, 'h')), RegResult::kOk);
  EXPECT_EQ(HomeDirectory().size(), 259u);
}

TEST(ExecutableDirectory, IsTheTestProgramsFolder) {
  std::string dir = ExecutableDirectory();
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // Relies on the test binary being named platform_test.
  EXPECT_TRUE(std::filesystem::exists(dir + "/platform_test"));
}

TEST(XdgDirectories, IgnoreRelativeValues) {
  // HOME is fixed so that the fallback for a relative XDG_CONFIG_HOME is predictable, while the
  // absolute XDG_DATA_HOME is used as it stands.
  testing::ScopedEnv home("HOME", "/home/u");
  {
    testing::ScopedEnv cfg("XDG_CONFIG_HOME", "relative/cfg");
    testing::ScopedEnv data("XDG_DATA_HOME", "/d");
    EXPECT_EQ(XdgConfigHome(), "/home/u/.config");
    EXPECT_EQ(XdgDataHome(), "/d");
  }
}

}  // namespace
}  // namespace zv
