// The agent served across the session bus, with a window double for the UI:
// messages arrive in order, results land in the database, and a server
// killed in the middle of a batch leaves rows that a new request recognises.
// The program doubles as the server: with "--serve" it serves ZvRecAgent.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "com/activation.h"
#include "com/module.h"
#include "common/messages.h"
#include "ipc/client.h"
#include "ipc/server.h"
#include "ipc/service_interfaces.h"
#include "ipc/window.h"
#include "ipc/wire.h"
#include "platform/process.h"
#include "service/agent/testing/agent_home.h"
#include "service/agent/zv_rec_agent.h"
#include "service/db/zv_db_util.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// The path of this test binary, set in main, so that StartServer can start the same program with
// "--serve".
std::string g_self;

// Serves the agent until its bus loop ends; 3 means no bus connection and 4 means the service name
// could not be taken.
int Serve() {
  ipc::RegisterServiceInterfaces();
  auto loop = ipc::BusLoop::Connect();
  if (!loop) return 3;
  ipc::ObjectServer server(*loop);
  server.RegisterClass(CLSID_ZvRecAgent, CreateZvRecAgent);
  if (!server.Start(ipc::kServiceBusName)) return 4;
  loop->Run();
  return 0;
}

// Stands in for the UI main window: a window host under kMainWindowTitle that records each message
// number it receives, so tests can wait for messages and check their order.
class WindowDouble {
 public:
  WindowDouble() {
    // The callback can run on a thread other than the test's, so the list is locked; every message
    // is answered with 0.
    host_ = ipc::WindowHost::Create(kMainWindowTitle, [this](unsigned msg, ipc::WPARAM, ipc::LPARAM, bool) {
      std::lock_guard lk(mu_);
      messages_.push_back(msg);
      cv_.notify_all();
      return ipc::LRESULT{0};
    });
  }
  bool ok() const { return host_ != nullptr; }
  // Waits up to 20 s until `msg` has arrived at least `count` times in all; false on timeout.
  bool WaitFor(unsigned msg, int count) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, 20s, [&] { return std::count(messages_.begin(), messages_.end(), msg) >= count; });
  }
  std::vector<unsigned> messages() {
    std::lock_guard lk(mu_);
    return messages_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<unsigned> messages_;
  std::unique_ptr<ipc::WindowHost> host_;
};

class AgentBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ipc::RegisterServiceInterfaces();
    ipc::InstallLocalServerActivator();
  }
  void StartServer() {
    ProcessOptions o;
    o.argv = {g_self, "--serve"};
    server_ = Process::Start(o);
    ASSERT_TRUE(server_);
    // Polls up to 100 × 50 ms, 5 s in all, until the server owns the service bus name; the assert
    // after the loop fails the test if it never does.
    for (int i = 0; i < 100 && !ipc::NameHasOwner(ipc::kServiceBusName); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(ipc::NameHasOwner(ipc::kServiceBusName));
  }
  void KillServer() {
    server_->Terminate(9);
    // Waits up to 5 s for the name to lose its owner, so that a following StartServer does not
    // take the killed process for the owner.
    for (int i = 0; i < 100 && ipc::NameHasOwner(ipc::kServiceBusName); ++i) std::this_thread::sleep_for(50ms);
  }
  void TearDown() override {
    if (server_) server_->Terminate(0);
  }
  // Makes `n` one-byte files, 0.mp3 to n-1.mp3, in the home's music folder; they hold no audio.
  std::vector<std::string> Songs(int n) {
    std::vector<std::string> v;
    std::filesystem::create_directories(home_ / "music");
    for (int i = 0; i < n; ++i) {
      v.push_back(home_ / ("music/" + std::to_string(i) + ".mp3"));
      testing::WriteFile(v.back(), "x");
    }
    return v;
  }
  // Reads a song's status through a fresh ZvDBUtil; -1 when the database has no row for it.
  int Status(const std::string& path) {
    auto db = ComPtr<IZvDBUtil>::Attach(new ZvDBUtil());
    db->Init();
    MusicInfo info{};
    return db->GetSongInfo(path, &info) == S_OK ? info.status : -1;
  }

  testing::AgentHome home_;
  std::unique_ptr<Process> server_;
};

TEST_F(AgentBusTest, AFolderRequestIsRecognisedAndTheWindowToldInOrder) {
  WindowDouble ui;
  ASSERT_TRUE(ui.ok());
  StartServer();
  auto songs = Songs(7);
  ComPtr<IZvRecAgent> agent;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvRecAgent, CLSCTX_LOCAL_SERVER, IID_IZvRecAgent, agent.PutVoid()), S_OK);
  // The folder is the one item after '|', so a single request queues all seven songs.
  ASSERT_EQ(agent->BeginRecognize("ZorvanUI>Recognise>1|" + (home_ / "music") + "|"), S_OK);
  // Two UM_RESULTS_READY messages are awaited because the seven songs run in two batches, as the
  // expected order below shows.
  ASSERT_TRUE(ui.WaitFor(UM_RESULTS_READY, 2));
  // The last song's row is polled for up to 5 s before every status is checked.
  for (int i = 0; i < 100 && Status(songs[6]) != 1; ++i) std::this_thread::sleep_for(50ms);
  for (auto& s : songs) EXPECT_EQ(Status(s), 1) << s;
  EXPECT_EQ(ui.messages(), (std::vector<unsigned>{UM_TASKS_QUEUED, UM_BATCH_STARTED, UM_RESULTS_READY,
                                                  UM_BATCH_STARTED, UM_RESULTS_READY}));
}

TEST_F(AgentBusTest, AServerKilledDuringABatchLeavesRowsThatCanBeRecognisedAgain) {
  WindowDouble ui;
  ASSERT_TRUE(ui.ok());
  auto songs = Songs(3);
  // The mode is set before StartServer, so the new server process runs under it.
  home_.SetMode("hang");
  StartServer();
  {
    ComPtr<IZvRecAgent> agent;
    ASSERT_EQ(CoCreateInstance(CLSID_ZvRecAgent, CLSCTX_LOCAL_SERVER, IID_IZvRecAgent, agent.PutVoid()), S_OK);
    ASSERT_EQ(agent->BeginRecognize("ZorvanMenu>Recognise>1|" + (home_ / "music") + "|"), S_OK);
    // The server is killed only after a batch has started, so the rows already exist when it dies.
    ASSERT_TRUE(ui.WaitFor(UM_BATCH_STARTED, 1));
    KillServer();
  }
  for (auto& s : songs) EXPECT_EQ(Status(s), 0) << s;  // still waiting, nothing half written

  // The second server runs in "answer" mode, and the same folder request must then bring every row
  // to status 1.
  home_.SetMode("answer");
  StartServer();
  ComPtr<IZvRecAgent> agent;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvRecAgent, CLSCTX_LOCAL_SERVER, IID_IZvRecAgent, agent.PutVoid()), S_OK);
  ASSERT_EQ(agent->BeginRecognize("ZorvanUI>Recognise>1|" + (home_ / "music") + "|"), S_OK);
  ASSERT_TRUE(ui.WaitFor(UM_RESULTS_READY, 1));
  for (int i = 0; i < 100 && Status(songs[2]) != 1; ++i) std::this_thread::sleep_for(50ms);
  for (auto& s : songs) EXPECT_EQ(Status(s), 1) << s;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  zv::g_self = argv[0];
  // With "--serve" the binary acts as the server and never starts the tests.
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return zv::Serve();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
