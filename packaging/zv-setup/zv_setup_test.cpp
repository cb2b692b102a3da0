// Lays out a home with `cmake --install`, registers it with the installed
// zv-setup, and checks what a user would rely on: the registry values, the
// identity kept across runs, the folders, and activation files that the
// session bus accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "common/registry_names.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The full key path read back by Value; ZORVAN_REGISTRY points it at a registry inside the
// temporary directory.
constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZORVAN";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// code stays -1 when the process could not be started or did not exit within the wait.
struct RunResult {
  int code = -1;
  std::string out, err;
};

class ZvSetupTest : public ::testing::Test {
 protected:
  // Every test starts from a home freshly installed into its own temporary directory, with the
  // activation folder already present.
  void SetUp() override {
    ASSERT_FALSE(Env("ZV_BUILD_DIR").empty());
    fs::create_directories(services_);
    Install();
  }

  void Install() {
    // ZV_CMAKE may name a cmake binary. Only the "home" component is installed, with the home as
    // prefix.
    RunResult r = Exec({Env("ZV_CMAKE").empty() ? "cmake" : Env("ZV_CMAKE"), "--install",
                  Env("ZV_BUILD_DIR"), "--component", "home", "--prefix", home_});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }

  // Runs argv with the test's registry, collecting its output.
  RunResult Exec(std::vector<std::string> argv) {
    ProcessOptions o;
    // The shell redirects the program's stdout and stderr into the files named by ZV_OUT and
    // ZV_ERR. "$@" passes argv through unchanged, and the trailing "sh" is $0.
    o.argv = {"sh", "-c", "\"$@\" >\"$ZV_OUT\" 2>\"$ZV_ERR\"", "sh"};
    o.argv.insert(o.argv.end(), argv.begin(), argv.end());
    // XDG_DATA_HOME points into the temporary directory, so the default activation folder never
    // lands in the real user's data home.
    o.env = {{"ZORVAN_REGISTRY", registry_}, {"ZV_OUT", tmp_ / "out"}, {"ZV_ERR", tmp_ / "err"},
             {"XDG_DATA_HOME", tmp_ / "xdg-data"}};
    RunResult r;
    auto p = Process::Start(o);
    // A start failure or a run longer than 120 seconds returns the default result with code -1.
    if (!p || p->Wait(120s) != WaitResult::kExited) return r;
    r.code = *p->ExitCode();
    r.out = testing::ReadFile(tmp_ / "out");
    r.err = testing::ReadFile(tmp_ / "err");
    return r;
  }

  RunResult Setup(std::vector<std::string> args) {
    args.insert(args.begin(), home_ + "/zv-setup");
    return Exec(args);
  }

  std::string Value(const char* name) {
    // Points this process's registry reads at the test registry for this call only.
    testing::ScopedEnv env("ZORVAN_REGISTRY", registry_);
    std::string out;
    RegReadString(kKey, name, &out);
    return out;
  }

  testing::TempDir tmp_;
  std::string home_ = tmp_ / "my home";  // a space, as in many real paths
  std::string registry_ = tmp_ / "registry";
  std::string services_ = tmp_ / "services";
};

TEST_F(ZvSetupTest, InstallLaysOutTheHome) {
  EXPECT_TRUE(fs::is_regular_file(home_ + "/zv-setup"));
  EXPECT_TRUE(fs::is_directory(home_ + "/Data"));
  EXPECT_TRUE(fs::is_directory(home_ + "/update"));
  std::string zvc = home_ + "/face/zvc.img";
  // The installed version must equal the one the build passes in ZV_PROJECT_VERSION.
  EXPECT_EQ(GetProfileString(zvc, "Config", "Version", ""), Env("ZV_PROJECT_VERSION"));
  EXPECT_EQ(GetProfileInt(zvc, "RTM", "UpLimit", 0), 50);
  std::string conf = home_ + "/conf.ini";
  EXPECT_EQ(GetProfileString(conf, "CONFIG", "RenameRuleStr", ""), "歌手-歌名");
  struct stat st;
  ASSERT_EQ(::stat(conf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "it will hold the proxy password";

  // Installing again keeps the user's settings.
  ASSERT_TRUE(WriteProfileString(conf, "CONFIG", "RetryTime", "45"));
  Install();
  EXPECT_EQ(GetProfileInt(conf, "CONFIG", "RetryTime", 0), 45);
}

TEST_F(ZvSetupTest, RegistersTwiceWithTheSameIdentityAndUnregisters) {
  RunResult first = Setup({"--dbus-services", services_});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(Value(reg::kHomeValue), home_);
  std::string id = Value(reg::kInstallationIdValue);
  ASSERT_FALSE(id.empty());
  // The same rules as IsInstallationId: digits only and no leading zero.
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
  EXPECT_NE(id[0], '0');
  EXPECT_EQ(Value(reg::kInstallSourceValue), "linux-setup");
  EXPECT_TRUE(fs::is_regular_file(home_ + "/Data/my.dat"));

  for (const char* name : {"org.zorvan.ZvVelmora", "org.zorvan.UrlCourier"}) {
    std::string text = testing::ReadFile(services_ + "/" + name + ".service");
    EXPECT_NE(text.find(std::string("Name=") + name + "\n"), std::string::npos) << text;
    // substr(11) drops the 11 characters of "org.zorvan.", leaving the program name, such as
    // "ZvVelmora".
    std::string program = std::string(name).substr(11);
    // The path is expected in single quotes because the home contains a space.
    EXPECT_NE(text.find("Exec='" + home_ + "/" + program + "' -Embedding\n"), std::string::npos)
        << text;
  }

  // Removing update checks that a rerun makes missing folders again; the trailing '/' on --home
  // checks normalisation.
  fs::remove_all(home_ + "/update");
  RunResult second = Setup({"--home", home_ + "/", "--dbus-services", services_});
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(Value(reg::kInstallationIdValue), id);
  EXPECT_EQ(Value(reg::kHomeValue), home_) << "stored without the trailing '/'";
  EXPECT_TRUE(fs::is_directory(home_ + "/update")) << "a missing folder is made again";

  RunResult gone = Setup({"--unregister", "--dbus-services", services_});
  ASSERT_EQ(gone.code, 0) << gone.err;
  testing::ScopedEnv env("ZORVAN_REGISTRY", registry_);
  EXPECT_FALSE(RegKeyExists(kKey));
  EXPECT_FALSE(fs::exists(services_ + "/org.zorvan.ZvVelmora.service"));
  EXPECT_FALSE(fs::exists(services_ + "/org.zorvan.UrlCourier.service"));
  EXPECT_TRUE(fs::exists(home_ + "/Data/my.dat")) << "the user's history stays";
}

TEST_F(ZvSetupTest, TheSessionBusAcceptsTheActivationFiles) {
  const std::string bus_services = Env("ZV_DBUS_SERVICES");
  // Skipped without ZV_DBUS_SERVICES, since a running session bus must read that folder.
  if (bus_services.empty()) GTEST_SKIP() << "needs the private bus of scripts/with-bus";
  ASSERT_EQ(Setup({"--dbus-services", bus_services}).code, 0);
  // ReloadConfig makes the bus rescan its service folders, so the new files become activatable.
  RunResult reload = Exec({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"});
  ASSERT_EQ(reload.code, 0) << reload.err;
  RunResult names = Exec({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"});
  ASSERT_EQ(names.code, 0) << names.err;
  EXPECT_NE(names.out.find("\"org.zorvan.ZvVelmora\""), std::string::npos) << names.out;
  EXPECT_NE(names.out.find("\"org.zorvan.UrlCourier\""), std::string::npos) << names.out;
  // The result is not checked; this only clears the shared bus folder.
  Setup({"--unregister", "--dbus-services", bus_services});
}

TEST_F(ZvSetupTest, DefaultActivationFolderIsTheUsersDataHome) {
  ASSERT_EQ(Setup({}).code, 0);
  // With no --dbus-services, the files go under $XDG_DATA_HOME/dbus-1/services, which here is the
  // temporary xdg-data folder.
  EXPECT_TRUE(fs::exists(tmp_ / "xdg-data/dbus-1/services/org.zorvan.ZvVelmora.service"));
}

TEST_F(ZvSetupTest, RefusesAHomeThatCannotBeRecorded) {
  // Deep enough that the path passes the 259 bytes a record field can hold.
  std::string deep = tmp_.path();
  while (deep.size() <= 259) deep += "/" + std::string(60, 'd');
  fs::create_directories(deep);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--home", deep}, "259"},
      {{"--home", tmp_ / "no-such-home"}, "does not exist"},
      {{"--home"}, "needs a folder"},
      {{"--bogus"}, "unexpected argument"},
  };
  for (const auto& c : cases) {
    RunResult r = Setup(c.args);
    EXPECT_NE(r.code, 0) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // An absent value reads as empty, so this shows that none of the failed runs wrote the home.
  EXPECT_EQ(Value(reg::kHomeValue), "") << "nothing registered";
  EXPECT_FALSE(fs::exists(services_ + "/org.zorvan.ZvVelmora.service"));
}

}  // namespace
}  // namespace zv
