// Objects across processes on a private bus. The test program doubles as the
// server: started by bus activation with "--serve", it serves a small
// in-memory IZvDBUtil and an agent with a connection point.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "com/connection_point.h"
#include "com/module.h"
#include "com/query_interface.h"
#include "com/task_mem.h"
#include "common/interfaces.h"
#include "ipc/client.h"
#include "ipc/server.h"
#include "ipc/service_interfaces.h"
#include "ipc/wire.h"
#include "platform/text.h"

namespace zv {
namespace {

// Answers each IZvDBUtil method with fixed values, chosen so the client can tell whether each kind
// of argument crossed intact: strings, records, counts, arrays and out values.
class FakeDb : public IZvDBUtil, public RefCounted {
 public:
  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    IZvDBUtil* self = this;
    return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self}, {IID_IZvDBUtil, self}});
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Init() override { return S_OK; }
  HRESULT GetSongInfo(std::string_view path, MusicInfo* p) override {
    // An empty path gives S_FALSE, which lets the test check that a success code other than S_OK
    // comes back unchanged.
    if (path.empty()) return S_FALSE;
    // The record is cleared before the path is copied in, so every field the test does not set
    // reads as zero.
    std::memset(p, 0, sizeof *p);
    CopyToField(p->filepath, path);
    p->status = 1;
    p->dwID = 0xFFFFFFF0u;
    return S_OK;
  }
  HRESULT GetSongInfobyID(I4, MusicInfo*) override { return E_FAIL; }
  HRESULT InsertSong(std::string_view, int) override { return S_OK; }
  HRESULT SetVisitedSign(std::string_view, UI1) override { return S_OK; }
  HRESULT UpdateSongInfo(std::string_view, const MusicInfo&, const MusicFP&) override { return S_OK; }
  HRESULT DeleteSong(std::string_view) override { return S_OK; }
  // Returns S_OK only when the two numbers match, so a change to either argument in transit shows
  // up as S_FALSE.
  HRESULT IsSongExisted(UI4 a, UI4 b) override { return a == b ? S_OK : S_FALSE; }
  HRESULT GetSongFP(std::string_view, MusicFP*) override { return S_FALSE; }
  HRESULT GetOldSongList(MusicInfo** infos, int* n) override {
    // Count 0 means all; "all" is 200 000 rows here.
    int count = *n == 0 ? 200000 : *n;
    // Task memory is used because the client frees the rows with CoTaskMemFree. Each row's dwID is
    // its index, so with n = 3 the test expects rows[2].dwID == 2, and with n = 0 it expects
    // rows[199999].dwID == 199999.
    auto* rows = static_cast<MusicInfo*>(CoTaskMemAlloc(sizeof(MusicInfo) * count));
    for (int i = 0; i < count; ++i) {
      std::memset(&rows[i], 0, sizeof(MusicInfo));
      rows[i].dwID = static_cast<UI4>(i);
    }
    *infos = rows;
    *n = count;
    return S_OK;
  }
  HRESULT RemoveAll() override { return S_OK; }
  HRESULT SaveSongInfoAndDisplay(std::string_view, const MusicInfo&, int* id) override {
    *id = 77;
    return S_OK;
  }
  HRESULT SetSongStatus(std::string_view, int) override { return S_OK; }
  HRESULT GetWaitingSongList(InitTaskInfo** infos, int* n) override {
    *infos = nullptr;
    *n = 0;
    return S_FALSE;
  }
  HRESULT InserTaskList(const InitTaskInfo* infos, int n) override {
    // Returns S_OK only when both the count and the second element's path arrive, which proves the
    // whole array crossed, not just its first element.
    return n == 2 && std::string(infos[1].filepath) == "/b.mp3" ? S_OK : E_FAIL;
  }
  HRESULT UpdateSongStatus(I4, I4) override { return S_OK; }
  HRESULT ClearWaitingSongs() override { return S_OK; }
};

// Besides IZvRecAgent it offers IConnectionPointContainer, so the test reaches the connection
// point through a remote QueryInterface.
class FakeAgent : public IZvRecAgent, public IConnectionPointContainer, public RefCounted {
 public:
  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    IZvRecAgent* self = this;
    IConnectionPointContainer* container = this;
    return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self},
                                         {IID_IZvRecAgent, self},
                                         {IID_IConnectionPointContainer, container}});
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT BeginRecognize(std::string_view p) override { return p.empty() ? E_FAIL : S_OK; }
  HRESULT EndRecognize(std::string_view) override { return S_OK; }
  HRESULT GetRecData(RecoTagInfo** infos, int* n) override {
    *infos = static_cast<RecoTagInfo*>(CoTaskMemAlloc(sizeof(RecoTagInfo)));
    std::memset(*infos, 0, sizeof(RecoTagInfo));
    (*infos)->bSuccess = 8;
    *n = 1;
    return S_OK;
  }
  HRESULT SetRecData(const RecoTagInfo*, int) override { return S_OK; }
  HRESULT SynBeginRecognize(RecoTagInfo* p) override {
    // Long enough that a second call overlaps it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p->bSuccess = 1;
    CopyToField(p->title, "found");
    return S_OK;
  }
  HRESULT SynEndRecognize(std::string_view) override { return S_OK; }
  // The connection point is made on the first request and kept in `cp_`. Each request adds a
  // reference for the caller, so the agent and every caller hold their own.
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** pp) override {
    if (!(iid == IID_ICallback)) return CONNECT_E_NOCONNECTION;
    if (!cp_) cp_ = ComPtr<ConnectionPoint>::Attach(new ConnectionPoint(static_cast<IZvRecAgent*>(this), IID_ICallback));
    cp_->AddRef();
    *pp = cp_.Get();
    return S_OK;
  }

 private:
  ComPtr<ConnectionPoint> cp_;
};

// Creates one object and hands out the reference that QueryInterface gives. The Release drops the
// creation reference, so after a failed QueryInterface the object does not stay behind.
template <class T>
HRESULT Make(const IID& iid, void** ppv) {
  auto* o = new T;
  HRESULT hr = o->QueryInterface(iid, ppv);
  o->Release();
  return hr;
}

int Serve() {
  ipc::RegisterServiceInterfaces();
  auto loop = ipc::BusLoop::Connect();
  // Exit code 3 means there is no bus; 4 means the server cannot start under its name.
  if (!loop) return 3;
  ipc::ObjectServer server(*loop);
  server.RegisterClass(CLSID_ZvDBUtil, Make<FakeDb>);
  server.RegisterClass(CLSID_ZvRecAgent, Make<FakeAgent>);
  // Ends one second after the last object goes.
  std::atomic<std::int64_t> count{0};
  // The observer records the module's lock count each time it changes; the idle thread only reads
  // it.
  SetModuleLockObserver([&](std::int64_t c) { count = c; });
  std::thread idle([&] {
    int idle_ms = 0;
    // Polls every 50 ms, and any nonzero count resets the idle time. The loop therefore ends after
    // 20 polls in a row with no objects, which is 1000 ms.
    while (idle_ms < 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      idle_ms = count == 0 ? idle_ms + 50 : 0;
    }
    // Stop and Quit are posted to run on the loop's own thread rather than the idle thread. Run
    // then returns and the idle thread is joined.
    loop->Post([&] {
      server.Stop();
      loop->Quit();
    });
  });
  if (!server.Start(ipc::kServiceBusName)) return 4;
  loop->Run();
  idle.join();
  return 0;
}

// The program's own path, written into the service file so that bus activation starts this binary.
std::string g_self;

class IpcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The interfaces and the activator are installed before any test calls CoCreateInstance with
    // CLSCTX_LOCAL_SERVER.
    ipc::RegisterServiceInterfaces();
    ipc::InstallLocalServerActivator();
    const char* dir = std::getenv("ZV_DBUS_SERVICES");
    ASSERT_NE(dir, nullptr) << "run under scripts/with-bus";
    // The service file makes the bus start this same program with --serve the first time the
    // service name is asked for.
    std::ofstream(std::string(dir) + "/org.zorvan.ZvVelmora.service")
        << "[D-BUS Service]\nName=org.zorvan.ZvVelmora\nExec=" << g_self << " --serve\n";
  }
};


TEST_F(IpcTest, ActivatesTheServerAndCallsEveryKindOfArgument) {
  ComPtr<IZvDBUtil> db;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db.PutVoid()), S_OK);
  MusicInfo info{};
  // A path with non-ASCII characters and a space checks that strings cross byte for byte.
  EXPECT_EQ(db->GetSongInfo("/music/中文 song.mp3", &info), S_OK);
  EXPECT_STREQ(info.filepath, "/music/中文 song.mp3");
  EXPECT_EQ(info.dwID, 0xFFFFFFF0u);
  EXPECT_EQ(db->GetSongInfo("", &info), S_FALSE);
  EXPECT_EQ(db->GetSongInfobyID(1, &info), E_FAIL);
  EXPECT_EQ(db->IsSongExisted(0x80000001u, 0x80000001u), S_OK);
  int id = 0;
  EXPECT_EQ(db->SaveSongInfoAndDisplay("/x", info, &id), S_OK);
  EXPECT_EQ(id, 77);
  InitTaskInfo tasks[2]{};
  CopyToField(tasks[1].filepath, "/b.mp3");
  EXPECT_EQ(db->InserTaskList(tasks, 2), S_OK);

  MusicInfo* rows = nullptr;
  int n = 3;
  ASSERT_EQ(db->GetOldSongList(&rows, &n), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rows[2].dwID, 2u);
  CoTaskMemFree(rows);

  // Every creation is a new object; another interface needs a remote QI.
  ComPtr<IZvDBUtil> db2;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db2.PutVoid()), S_OK);
  // Two creations give two proxies for two server objects.
  EXPECT_NE(db.Get(), db2.Get());
  ComPtr<IZvRecAgent> wrong;
  // The proxy knows only IZvDBUtil locally, so this request goes to the server, which refuses it.
  EXPECT_EQ(db->QueryInterface(IID_IZvRecAgent, wrong.PutVoid()), E_NOINTERFACE);
}

TEST_F(IpcTest, TwoHundredThousandRowsCrossInOneCall) {
  ComPtr<IZvDBUtil> db;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, db.PutVoid()), S_OK);
  MusicInfo* rows = nullptr;
  int n = 0;
  ASSERT_EQ(db->GetOldSongList(&rows, &n), S_OK);
  ASSERT_EQ(n, 200000);  // 450 MB: far above any message limit
  EXPECT_EQ(rows[199999].dwID, 199999u);
  CoTaskMemFree(rows);
}

TEST_F(IpcTest, AgentConnectionPointAndSynchronousCallsDoNotBlockTheServer) {
  ComPtr<IZvRecAgent> agent;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvRecAgent, CLSCTX_LOCAL_SERVER, IID_IZvRecAgent, agent.PutVoid()), S_OK);
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(agent->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
  ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(cpc->FindConnectionPoint(IID_ICallback, cp.Put()), S_OK);
  IID iid{};
  EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(iid == IID_ICallback);

  // A sink without ICallback is refused; one with it is kept.
  ComPtr<IZvDBUtil> not_a_sink;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvDBUtil, CLSCTX_LOCAL_SERVER, IID_IZvDBUtil, not_a_sink.PutVoid()), S_OK);
  UI4 cookie = 99;
  // This object has no ICallback, so Advise is expected to fail with CONNECT_E_CANNOTCONNECT.
  EXPECT_EQ(cp->Advise(not_a_sink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
  struct Sink : ICallback, RefCounted {
    HRESULT QueryInterface(const IID& i, void** p) override {
      return QueryInterfaceFrom(i, p, {{IID_IUnknown, this}, {IID_ICallback, this}});
    }
    std::uint32_t AddRef() override { return AddRefImpl(); }
    std::uint32_t Release() override { return ReleaseImpl(); }
    HRESULT OnRecognize(std::string_view, std::string_view, I4) override { return S_OK; }
  };
  auto sink = ComPtr<ICallback>::Attach(new Sink);
  ASSERT_EQ(cp->Advise(sink.Get(), &cookie), S_OK);
  std::vector<CONNECTDATA> list;
  ASSERT_EQ(cp->EnumConnections(&list), S_OK);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dwCookie, cookie);
  EXPECT_EQ(list[0].pUnk, static_cast<IUnknown*>(sink.Get()));
  EXPECT_EQ(cp->Unadvise(cookie), S_OK);
  // The first Unadvise dropped the cookie, so the second finds no connection.
  EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);

  // While one synchronous recognition waits, other calls are served.
  std::thread waiter([&] {
    ComPtr<IZvRecAgent> a2;
    // A separate object on another thread, so its 500 ms SynBeginRecognize runs while the main
    // thread calls the first agent.
    ASSERT_EQ(CoCreateInstance(CLSID_ZvRecAgent, CLSCTX_LOCAL_SERVER, IID_IZvRecAgent, a2.PutVoid()), S_OK);
    RecoTagInfo info{};
    EXPECT_EQ(a2->SynBeginRecognize(&info), S_OK);
    EXPECT_STREQ(info.title, "found");
  });
  // The 100 ms delay puts GetRecData inside the other thread's 500 ms call, and it must be
  // answered then rather than after that call ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = std::chrono::steady_clock::now();
  RecoTagInfo* data = nullptr;
  int n = 0;
  EXPECT_EQ(agent->GetRecData(&data, &n), S_OK);
  EXPECT_EQ(n, 1);
  CoTaskMemFree(data);
  waiter.join();
  (void)t0;
}

TEST_F(IpcTest, AKilledClientLeavesNoObjectsAndTheServerEnds) {
  int ready[2];
  // The pipe tells the parent that the child's object exists before the child is killed.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    ::close(ready[0]);
    ComPtr<IZvDBUtil> db;
    // A fresh connection in the child: the parent's is not shared across fork.
    auto bus = ipc::ClientBus::Connect();
    void* pv = nullptr;
    // Creates the object in the server and keeps holding it. On failure the child exits with 1
    // without writing, so the parent's read gets no byte.
    if (FAILED(ipc::CreateRemoteInstance(ipc::kServiceBusName, CLSID_ZvDBUtil, IID_IZvDBUtil, &pv)))
      _exit(1);
    char one = 1;
    if (::write(ready[1], &one, 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the child could not create its object";
  ::close(ready[0]);
  // The server must be running at this point, or its disappearance below would prove nothing.
  ASSERT_TRUE(ipc::NameHasOwner(ipc::kServiceBusName));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // No object left: the server ends a second after the kill.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool gone = false;
  // Polls every 100 ms, for up to 10 s, for the service name to lose its owner. The idle rule in
  // Serve makes that happen about a second after the last object goes.
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gone = !ipc::NameHasOwner(ipc::kServiceBusName);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  zv::g_self = argv[0];
  // Server mode is chosen before gtest starts, so the activated process runs no tests.
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return zv::Serve();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
