/*
 * Tests the XDG autostart entries end to end by writing them with SetAutostart, reading them back
 * with GetAutostart and inspecting the .desktop file text. Each test gets its own temporary
 * XDG_CONFIG_HOME, so entries land in config_/autostart.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/test_support.h"

namespace zv {
namespace {

// config_ is declared before env_, so the temporary folder exists and has its path before the
// variable is pointed at it.
class AutostartTest : public ::testing::Test {
 protected:
  testing::TempDir config_;
  testing::ScopedEnv env_{"XDG_CONFIG_HOME", config_.path()};
};

TEST_F(AutostartTest, ExecLineRoundTripsAwkwardArguments) {
  // Each case stresses the Exec quoting: spaces, shell quote characters, dollar and backtick,
  // percent, backslash, an empty argument, non-ASCII paths, tab and newline.
  const std::vector<std::vector<std::string>> cases = {
      {"/opt/zorvan/ZvVelmora", "auto"},
      {"/home/u/my music/ZvVelmora", "auto"},
      {"/p/with\"quote'and$dollar`tick", "100%", "a\\b", ""},
      {"/p/中文/程序", "tab\there", "line\nbreak"},
  };
  for (const auto& argv : cases) {
    // The same name is reused, so every case also overwrites the previous entry.
    ASSERT_TRUE(SetAutostart("ZvVelmora", argv));
    EXPECT_EQ(GetAutostart("ZvVelmora"), argv) << argv[0];
  }
}

TEST_F(AutostartTest, EntryFollowsTheDesktopEntryQuotingRules) {
  ASSERT_TRUE(SetAutostart("ZvVelmora", {"/home/u/my music/ZvVelmora", "a\\b", "50%", "auto"}));
  std::string text = testing::ReadFile(config_ / "autostart/ZvVelmora.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // An argument with a space is quoted. The backslash of a\b is doubled inside the quotes and
  // doubled again by the entry's string escaping, so four backslashes are written. A percent
  // becomes %%, and plain words stay bare.
  EXPECT_NE(text.find("\nExec=\"/home/u/my music/ZvVelmora\" \"a\\\\\\\\b\" 50%% auto\n"),
            std::string::npos)
      << text;
}

// Reading or removing an entry that was never written is not an error, while an empty argv is
// refused.
TEST_F(AutostartTest, RemoveAndMissingEntries) {
  EXPECT_TRUE(GetAutostart("ZvVelmora").empty());
  EXPECT_TRUE(RemoveAutostart("ZvVelmora"));
  ASSERT_TRUE(SetAutostart("ZvVelmora", {"/x", "auto"}));
  EXPECT_TRUE(RemoveAutostart("ZvVelmora"));
  EXPECT_FALSE(std::filesystem::exists(config_ / "autostart/ZvVelmora.desktop"));
  EXPECT_TRUE(GetAutostart("ZvVelmora").empty());
  EXPECT_FALSE(SetAutostart("ZvVelmora", {}));
}

// An entry the desktop has switched off with Hidden=true reads back as empty.
TEST_F(AutostartTest, AnEntrySwitchedOffByTheDesktopCountsAsNone) {
  std::filesystem::create_directories(config_ / "autostart");
  testing::WriteFile(config_ / "autostart/ZvVelmora.desktop",
                     "[Desktop Entry]\nType=Application\nExec=/x auto\nHidden=true\n");
  EXPECT_TRUE(GetAutostart("ZvVelmora").empty());
}

// A name containing ../ still writes inside the autostart folder, and the same name finds the
// entry again.
TEST_F(AutostartTest, NameCannotLeaveTheAutostartFolder) {
  ASSERT_TRUE(SetAutostart("../evil", {"/x"}));
  EXPECT_FALSE(std::filesystem::exists(config_ / "evil.desktop"));
  EXPECT_EQ(GetAutostart("../evil"), std::vector<std::string>{"/x"});
}

}  // namespace
}  // namespace zv
