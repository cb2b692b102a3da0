// The service program on a private bus: started on demand, ended after its
// last object, single instance on user start, auto-run and installer offer.
// A fake UI owns the main window and records what it receives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "com/activation.h"
#include "com/task_mem.h"
#include "common/interfaces.h"
#include "common/messages.h"
#include "common/registry_names.h"
#include "ipc/client.h"
#include "ipc/service_interfaces.h"
#include "ipc/wire.h"
#include "ipc/window.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "service/db/schema.h"

namespace fs = std::filesystem;

namespace zv {
namespace {

using namespace std::chrono_literals;

// A missing file reads as "". This lets UiGot keep polling before the fake UI has written its
// first line.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Polls every 50 ms until the limit runs out, then checks once more. A condition that becomes true
// right at the deadline still counts, and a limit of zero still checks once.
template <class F>
bool WaitFor(F cond, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return cond();
}

// A pid of 0 or less means the name has no owner, and nothing is killed. SIGKILL cannot be caught,
// so the test then waits up to 5 s for the bus to drop the name.
void KillOwner(const char* name) {
  int pid = ipc::NameOwnerPid(name);
  if (pid > 0) ::kill(pid, SIGKILL);
  WaitFor([&] { return !ipc::NameHasOwner(name); }, 5s);
}

class ServiceTest : public ::testing::Test {
 protected:
  // The interfaces and the activator are installed before anything creates an object. The home has
  // a space, which RegistrationIsWrittenAndRemoved uses to check the quoted path in the service
  // file. env_ is set in this process and in the bus's activation environment. That way a service
  // started by the bus sees the same registry, UI log and message-box mode. With auto:cancel every
  // box is answered Cancel without a display and logged. /RegServer must exit 0 before any test
  // runs.
  void SetUp() override {
    ipc::RegisterServiceInterfaces();
    ipc::InstallLocalServerActivator();
    root_ = fs::temp_directory_path() / ("zv-svc-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    home_ = root_ / "my home";  // a home with a space
    fs::create_directories(home_ / "Data");
    fs::create_directories(home_ / "update");
    const fs::path bin = std::getenv("ZV_BIN_DIR");
    fs::copy_file(bin / "ZvVelmora", home_ / "ZvVelmora");
    fs::create_symlink(fs::path(std::getenv("ZV_BUILD_DIR")) / "tests" / "fake_ui", home_ / "ZvVelmoraUI");
    fs::create_symlink(bin / "zv-msgbox", home_ / "zv-msgbox");
    ASSERT_TRUE(CreateSongDatabase((home_ / "Data/my.dat").string()));
    ui_log_ = root_ / "ui.log";
    box_log_ = root_ / "msgbox.log";
    env_ = {{"ZORVAN_REGISTRY", (root_ / "registry").string()},
            {"ZV_FAKE_UI_LOG", ui_log_.string()},
            {"ZORVAN_MSGBOX", "auto:cancel"},
            {"ZORVAN_MSGBOX_LOG", box_log_.string()},
            {"ZV_DBUS_SERVICES", std::getenv("ZV_DBUS_SERVICES")}};
    for (auto& [k, v] : env_) ::setenv(k.c_str(), v.c_str(), 1);
    ASSERT_TRUE(ipc::UpdateActivationEnvironment(env_));
    std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
    ASSERT_EQ(RegWriteString(key, reg::kHomeValue, home_.string()), RegResult::kOk);
    ASSERT_EQ(Run({"/RegServer"}), 0);
  }
  // Killing both bus names means a service or UI left over from this test cannot serve the next
  // one.
  void TearDown() override {
    KillOwner(ipc::kServiceBusName);
    KillOwner(ipc::kUiBusName);
    fs::remove_all(root_);
  }

  // Runs the service with `args` and waits for it.
  int Run(std::vector<std::string> args, std::chrono::milliseconds limit = 30s) {
    // Returns -1 if the start fails and -2 if the process is still running at the limit, in which
    // case it is terminated. Otherwise it returns the real exit code.
    ProcessOptions o;
    o.argv = {(home_ / "ZvVelmora").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    auto p = Process::Start(o);
    if (!p) return -1;
    if (p->Wait(limit) != WaitResult::kExited) {
      p->Terminate(99);
      return -2;
    }
    return *p->ExitCode();
  }
  // The process is left running, and the caller must Terminate it.
  std::unique_ptr<Process> Spawn(std::vector<std::string> args) {
    ProcessOptions o;
    o.argv = {(home_ / "ZvVelmora").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    return Process::Start(o);
  }
  // Matches a substring of the fake UI's log, whose lines read "msg wparam lparam sent|posted".
  bool UiGot(const std::string& line, std::chrono::milliseconds limit = 15s) {
    return WaitFor([&] { return ReadFile(ui_log_).find(line) != std::string::npos; }, limit);
  }

  fs::path root_, home_, ui_log_, box_log_;
  std::vector<std::pair<std::string, std::string>> env_;
};

// CoCreateInstance with a local server starts the service through the bus. The 6 s sleep checks
// that live objects keep it running past its idle time. Leaving the block releases db. Exit must
// then take at least 4500 ms, a 500 ms margin under five seconds.
TEST_F(ServiceTest, StartsOnDemandAndEndsFiveSecondsAfterTheLastRelease) {
  ASSERT_FALSE(ipc::NameHasOwner(ipc::kServiceBusName));
  {
    ComPtr<IZvDBUtil> db;
    ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db.PutVoid()), S_OK);
    EXPECT_TRUE(ipc::NameHasOwner(ipc::kServiceBusName));
    ASSERT_EQ(db->Init(), S_OK);
    EXPECT_EQ(db->InsertSong("/m/a.mp3", 0), S_OK);
    MusicInfo info{};
    EXPECT_EQ(db->GetSongInfo("/m/a.mp3", &info), S_OK);
    std::this_thread::sleep_for(6s);  // objects keep it alive past the idle time
    EXPECT_TRUE(ipc::NameHasOwner(ipc::kServiceBusName));
  }
  auto released = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([] { return !ipc::NameHasOwner(ipc::kServiceBusName); }, 15s));
  auto took = std::chrono::steady_clock::now() - released;
  EXPECT_GE(took, 4500ms);
  // A bus start brings the UI up without waiting for it.
  EXPECT_TRUE(ipc::NameHasOwner(ipc::kUiBusName));
}

// The forked child takes an object and then blocks in pause. It is killed with SIGKILL, so it
// never releases the object. Meanwhile two threads each insert 20 songs at once. The service must
// still end within 12 s after the child dies. An ASSERT inside a thread only returns from that
// lambda.
TEST_F(ServiceTest, AKilledClientDoesNotKeepItAliveAndTwoClientsAreServed) {
  pid_t child = ::fork();
  if (child == 0) {
    void* pv = nullptr;
    if (FAILED(ipc::CreateRemoteInstance(ipc::kServiceBusName, CLSID_ZvDBUtil, IID_IZvDBUtil, &pv))) _exit(1);
    ::pause();
    _exit(0);
  }
  ASSERT_TRUE(WaitFor([] { return ipc::NameHasOwner(ipc::kServiceBusName); }, 10s));
  std::thread others[2];
  for (auto& t : others)
    t = std::thread([] {
      ComPtr<IZvDBUtil> db;
      ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db.PutVoid()), S_OK);
      ASSERT_EQ(db->Init(), S_OK);
      for (int i = 0; i < 20; ++i) EXPECT_EQ(db->InsertSong("/m/" + std::to_string(i) + ".mp3", 0), S_OK);
    });
  for (auto& t : others) t.join();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(WaitFor([] { return !ipc::NameHasOwner(ipc::kServiceBusName); }, 12s));
}

// With the first service serving db, an argument-free start exits 0. It posts UM_SHOW_UI with
// wparam 5 to the UI. The InsertSong afterwards shows the first instance still answers.
TEST_F(ServiceTest, ASecondUserStartShowsTheUiAndLeavesTheFirstServing) {
  ComPtr<IZvDBUtil> db;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db.PutVoid()), S_OK);
  ASSERT_EQ(db->Init(), S_OK);
  ASSERT_TRUE(WaitFor([] { return ipc::NameHasOwner(ipc::kUiBusName); }, 10s));
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(UiGot(std::to_string(UM_SHOW_UI) + " 5 0 posted"));
  EXPECT_EQ(db->InsertSong("/m/still.mp3", 0), S_OK);
}

// The only argument is "autoplay". The UI must get wparam 11 and never the 5 of a plain start.
TEST_F(ServiceTest, AutoRunStartsTheUiAndPostsEleven) {
  auto service = Spawn({"autoplay"});  // the last word merely contains "auto"
  ASSERT_TRUE(service);
  EXPECT_TRUE(UiGot(std::to_string(UM_SHOW_UI) + " 11 0 posted"));
  EXPECT_EQ(ReadFile(ui_log_).find(" 5 0 posted"), std::string::npos);
  service->Terminate(0);
}

// A pending new version makes a user start offer the installer. auto:cancel declines it, and the
// log must contain the box text. The service then starts normally, posting 5, and is still running
// 1.5 s later. After the log is deleted, a start by the bus must leave it empty. ReadFile returns
// "" for the missing file.
TEST_F(ServiceTest, DecliningTheInstallerLeadsToANormalStart) {
  std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
  ASSERT_EQ(RegWriteString(key, reg::kNewVersionValue, "setup-2.0.bin"), RegResult::kOk);
  auto service = Spawn({});
  ASSERT_TRUE(service);
  EXPECT_TRUE(UiGot(std::to_string(UM_SHOW_UI) + " 5 0 posted"));
  EXPECT_NE(ReadFile(box_log_).find("已经下载了新版ZorvanVelmora,请安装新版!"), std::string::npos);
  // It did not take its own mutex for a second copy: it keeps serving.
  EXPECT_EQ(service->Wait(1500ms), WaitResult::kTimedOut);
  EXPECT_TRUE(ipc::NameHasOwner(ipc::kServiceBusName));
  service->Terminate(0);

  // Started by the bus, the same service offers nothing.
  ::unlink(box_log_.c_str());
  ComPtr<IZvDBUtil> db;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db.PutVoid()), S_OK);
  EXPECT_EQ(ReadFile(box_log_), "");
}

// SetUp's /RegServer has already written these keys. The Exec line must quote the home path,
// because the home contains a space. -unregserver must remove the service file and the CLSID key
// without leaving a service on the bus.
TEST_F(ServiceTest, RegistrationIsWrittenAndRemoved) {
  const fs::path service_file = fs::path(std::getenv("ZV_DBUS_SERVICES")) / "org.zorvan.ZvVelmora.service";
  const std::string clsid_key = "HKEY_CLASSES_ROOT\\CLSID\\{749C823E-FFA2-45ED-82EC-FDD287F80095}";
  std::string value;
  ASSERT_EQ(RegReadString(clsid_key + "\\LocalServer32", "", &value), RegResult::kOk);
  EXPECT_EQ(value, (home_ / "ZvVelmora").string());
  ASSERT_EQ(RegReadString("HKEY_CLASSES_ROOT\\ZvVelmora.ZvRecAgent\\CurVer", "", &value), RegResult::kOk);
  EXPECT_EQ(value, "ZvVelmora.ZvRecAgent.1");
  EXPECT_NE(ReadFile(service_file).find("\"" + (home_ / "ZvVelmora").string() + "\" -Embedding"),
            std::string::npos);
  EXPECT_EQ(Run({"-unregserver"}), 0);
  EXPECT_FALSE(fs::exists(service_file));
  EXPECT_FALSE(RegKeyExists(clsid_key));
  EXPECT_FALSE(ipc::NameHasOwner(ipc::kServiceBusName));  // registering never serves
}

// ZV_FAKE_UI_HANG is set only around this start, so a later UI started by the bus does not hang. A
// sent message with a 1000 ms limit must fail well within 5 s, while a post still succeeds because
// it does not wait. After the UI has died and its name is gone, a send with the default limit must
// fail within 2 s. FindWindow must also find nothing.
TEST_F(ServiceTest, SendMessageToAHungOrDeadWindowReturns) {
  ::setenv("ZV_FAKE_UI_HANG", "1", 1);
  ProcessOptions o;
  o.argv = {(home_ / "ZvVelmoraUI").string()};
  auto ui = Process::Start(o);
  ::unsetenv("ZV_FAKE_UI_HANG");
  ASSERT_TRUE(ui);
  ipc::HWND w;
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(w = ipc::FindWindow(kMainWindowTitle)); }, 10s));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ipc::SendMessage(w, UM_BATCH_STARTED, 0, 0, 1000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_TRUE(ipc::PostMessage(w, UM_TASKS_QUEUED, 8, 0));
  ui->Terminate(0);
  ui->Wait(5000ms);
  ASSERT_TRUE(WaitFor([] { return !ipc::NameHasOwner(ipc::kUiBusName); }, 5s));
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ipc::SendMessage(w, UM_RESULTS_READY, 0, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_FALSE(ipc::FindWindow(kMainWindowTitle));
}

}  // namespace
}  // namespace zv
