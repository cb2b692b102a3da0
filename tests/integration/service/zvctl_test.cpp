// zvctl drives a service that the bus started on demand in a fresh home: a
// folder goes through the agent and the engine (a double that recognises
// every file) into the history, and the synchronous entry answers.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/registry_names.h"
#include "ipc/client.h"
#include "ipc/wire.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "service/db/schema.h"

namespace fs = std::filesystem;

namespace zv {
namespace {

using namespace std::chrono_literals;

// A code of -1 means zvctl did not start or did not exit within the limit.
struct Output {
  int code = -1;
  std::string text;
};

class ZvctlTest : public ::testing::Test {
 protected:
  // Only one test uses this fixture, so the root is named by pid alone. The music folder has a
  // space and a subfolder. It holds four .mp3/.WMA names and one .txt, all with non-audio content.
  // engine_double is linked in as the engine. Boxes are answered OK. The exit code of /RegServer
  // is not checked; the test only waits up to 10 s for it.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zv-ctl-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    home_ = root_ / "home";
    music_ = root_ / "my music";
    fs::create_directories(home_ / "Data");
    fs::create_directories(music_ / "sub");
    const fs::path bin = std::getenv("ZV_BIN_DIR");
    const fs::path tests = fs::path(std::getenv("ZV_BUILD_DIR")) / "tests";
    fs::copy_file(bin / "ZvVelmora", home_ / "ZvVelmora");
    fs::create_symlink(tests / "fake_ui", home_ / "ZvVelmoraUI");
    fs::create_symlink(tests / "engine_double" / "ruvaZadezo", home_ / "ruvaZadezo");
    ASSERT_TRUE(CreateSongDatabase((home_ / "Data/my.dat").string()));
    for (const char* name : {"a.mp3", "b.WMA", "sub/c.mp3", "sub/unknown.mp3", "notes.txt"})
      std::ofstream(music_ / name) << "not really audio";
    std::vector<std::pair<std::string, std::string>> env = {
        {"ZORVAN_REGISTRY", (root_ / "registry").string()},
        {"ZORVAN_MSGBOX", "auto:ok"},
        {"ZORVAN_MSGBOX_LOG", (root_ / "box.log").string()},
        {"ZV_DBUS_SERVICES", std::getenv("ZV_DBUS_SERVICES")}};
    for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    ASSERT_TRUE(ipc::UpdateActivationEnvironment(env));
    ASSERT_EQ(RegWriteString(std::string(reg::kHive) + "\\" + reg::kZorvanKey, reg::kHomeValue,
                             home_.string()),
              RegResult::kOk);
    ProcessOptions reg;
    reg.argv = {(home_ / "ZvVelmora").string(), "/RegServer"};
    auto p = Process::Start(reg);
    ASSERT_TRUE(p);
    p->Wait(10s);
  }
  // Kills whatever owns each bus name, so a later run starts without a stale service.
  void TearDown() override {
    for (const char* name : {ipc::kServiceBusName, ipc::kUiBusName}) {
      int pid = ipc::NameOwnerPid(name);
      if (pid > 0) ::kill(pid, SIGKILL);
    }
    fs::remove_all(root_);
  }

  // sh receives the zvctl path as $0 and the arguments as $@. Quoting both keeps paths with spaces
  // whole, and stdout is redirected into ZV_OUT. sh's exit code is therefore zvctl's. If the
  // output file is missing, text stays "".
  Output Zvctl(std::vector<std::string> args) {
    fs::path out = root_ / "out.txt";
    ProcessOptions o;
    o.argv = {(fs::path(std::getenv("ZV_BIN_DIR")) / "zvctl").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env["ZV_OUT"] = out.string();
    // Run through sh only to capture stdout into a file.
    ProcessOptions sh;
    std::string cmd = "\"$0\" \"$@\" > \"$ZV_OUT\"";
    sh.argv = {"/bin/sh", "-c", cmd};
    sh.argv.insert(sh.argv.end(), o.argv.begin(), o.argv.end());
    sh.env = o.env;
    auto p = Process::Start(sh);
    Output r;
    if (!p || p->Wait(120s) != WaitResult::kExited) return r;
    r.code = *p->ExitCode();
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    r.text = ss.str();
    return r;
  }

  fs::path root_, home_, music_;
};

// The first history call makes the bus start the service, and exit code 1 means empty. Of the four
// audio files, b.WMA counts despite its upper-case extension. Lines starting "1\t" with "Double
// Artist" and "3\t" for unknown.mp3 are counted. "song" returns 1 for a path it does not know.
// "sync" returns a "1\t" line, "clear" empties the history so it returns 1 again, and an unknown
// command exits 2.
TEST_F(ZvctlTest, AFolderIsRecognisedIntoTheHistory) {
  EXPECT_EQ(Zvctl({"history"}).code, 1);  // the bus starts the service; nothing yet
  EXPECT_EQ(Zvctl({"recognise", "--source", "ZorvanMenu", music_.string()}).code, 0);
  EXPECT_EQ(Zvctl({"wait", "--timeout", "60"}).code, 0);
  Output h = Zvctl({"history"});
  ASSERT_EQ(h.code, 0);
  // Four songs (the text file is not one), each with its result.
  std::istringstream lines(h.text);
  std::string line;
  int songs = 0, recognised = 0, unknown = 0;
  while (std::getline(lines, line)) {
    ++songs;
    if (line.rfind("1\t", 0) == 0 && line.find("Double Artist") != std::string::npos) ++recognised;
    if (line.rfind("3\t", 0) == 0 && line.find("unknown.mp3") != std::string::npos) ++unknown;
  }
  EXPECT_EQ(songs, 4) << h.text;
  EXPECT_EQ(recognised, 3) << h.text;
  EXPECT_EQ(unknown, 1) << h.text;

  Output one = Zvctl({"song", (music_ / "a.mp3").string()});
  EXPECT_EQ(one.code, 0);
  EXPECT_NE(one.text.find("Title of a.mp3"), std::string::npos) << one.text;
  EXPECT_EQ(Zvctl({"song", (music_ / "none.mp3").string()}).code, 1);

  Output sync = Zvctl({"sync", (music_ / "sub/c.mp3").string()});
  EXPECT_EQ(sync.code, 0);
  EXPECT_EQ(sync.text.rfind("1\t", 0), 0u) << sync.text;

  EXPECT_EQ(Zvctl({"clear"}).code, 0);
  EXPECT_EQ(Zvctl({"history"}).code, 1);
  EXPECT_EQ(Zvctl({"bogus"}).code, 2);
}

}  // namespace
}  // namespace zv
