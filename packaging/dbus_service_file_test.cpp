/*
 * Tests the service-file writer. ShellSplit runs each written Exec line through sh to check that
 * the arguments come back unchanged. Other tests check the exact text of a plain file, that every
 * refused input leaves the directory empty, that removal is idempotent and that the default folder
 * follows XDG_DATA_HOME.
 */
#include "packaging/dbus_service_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/test_support.h"

namespace zv {
namespace {

// The arguments a POSIX shell makes of `exec`; the bus parses Exec lines
// with the same quoting rules.
std::vector<std::string> ShellSplit(const std::string& exec) {
  // The Exec text is spliced in unquoted, so sh splits and expands it as it would a command line,
  // and each resulting word is printed on its own line.
  std::string cmd = "for a in " + exec + "; do printf '%s\\n' \"$a\"; done";
  // The whole command is single-quoted for sh -c, using the same rule as Quote.
  std::string quoted = "'";
  for (char c : cmd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* p = ::popen(("sh -c " + quoted).c_str(), "r");
  std::vector<std::string> out;
  char line[4096];
  // One line is one argument, so the cases hold no newlines.
  while (p && std::fgets(line, sizeof line, p)) {
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.push_back(s);
  }
  if (p) ::pclose(p);
  return out;
}

std::string ExecLine(const std::string& file) {
  std::string text = testing::ReadFile(file);
  auto at = text.find("\nExec=");
  if (at == std::string::npos) return {};
  auto end = text.find('\n', at + 1);
  // The 6 skips the "\nExec=" prefix that find matched.
  return text.substr(at + 6, end - at - 6);
}

TEST(DbusServiceFile, PlainHome) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteDbusServiceFile(dir / "services", "org.zorvan.ZvVelmora",
                                   {"/opt/zorvan/ZvVelmora", "-Embedding"}));
  EXPECT_EQ(testing::ReadFile(dir / "services/org.zorvan.ZvVelmora.service"),
            "[D-BUS Service]\nName=org.zorvan.ZvVelmora\nExec=/opt/zorvan/ZvVelmora -Embedding\n");
}

TEST(DbusServiceFile, ArgumentsSurviveTheBusParser) {
  testing::TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"/home/u/my music/ZvVelmora", "-Embedding"},
      {"/home/u/it's/UrlCourier", "-Embedding"},
      {"/p/$HOME/`x`/\"q\"/a\\b/*?", "-Embedding"},
      {"/p/中文/程序", ""},
  };
  for (const auto& argv : cases) {
    ASSERT_TRUE(WriteDbusServiceFile(dir.path(), "org.zorvan.Test", argv));
    EXPECT_EQ(ShellSplit(ExecLine(dir / "org.zorvan.Test.service")), argv) << argv[0];
  }
}

TEST(DbusServiceFile, RefusesWhatCannotBeWritten) {
  testing::TempDir dir;
  for (const char* bad : {"", "zorvan", "org..zorvan", "org.zorvan.", "org.9zorvan", ":1.42",
                          "../../etc/x", "org/zorvan.x"}) {
    std::string error;
    EXPECT_FALSE(WriteDbusServiceFile(dir.path(), bad, {"/x"}, &error)) << bad;
    EXPECT_FALSE(error.empty());
    // An invalid name is refused by removal too, so nothing outside the directory can be touched.
    EXPECT_FALSE(RemoveDbusServiceFile(dir.path(), bad)) << bad;
  }
  EXPECT_FALSE(WriteDbusServiceFile(dir.path(), "org.zorvan.X", {}));
  EXPECT_FALSE(WriteDbusServiceFile(dir.path(), "org.zorvan.X", {"/x", "two\nlines"}));
  // Every refusal happens before the directory would be created or written.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  testing::WriteFile(dir / "file", "");
  // The parent is a regular file, so creating the directory fails.
  EXPECT_FALSE(WriteDbusServiceFile(dir / "file/sub", "org.zorvan.X", {"/x"}));
}

TEST(DbusServiceFile, RemoveIsIdempotent) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteDbusServiceFile(dir.path(), "org.zorvan.UrlCourier", {"/x/UrlCourier"}));
  EXPECT_TRUE(RemoveDbusServiceFile(dir.path(), "org.zorvan.UrlCourier"));
  EXPECT_FALSE(std::filesystem::exists(dir / "org.zorvan.UrlCourier.service"));
  EXPECT_TRUE(RemoveDbusServiceFile(dir.path(), "org.zorvan.UrlCourier"));
  // A missing directory also counts as removed.
  EXPECT_TRUE(RemoveDbusServiceFile(dir / "missing-dir", "org.zorvan.UrlCourier"));
}

TEST(DbusServiceFile, DefaultFolderFollowsXdgDataHome) {
  testing::ScopedEnv data("XDG_DATA_HOME", "/x/data");
  EXPECT_EQ(DefaultDbusServiceDirectory(), "/x/data/dbus-1/services");
}

}  // namespace
}  // namespace zv
