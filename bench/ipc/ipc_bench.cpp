// Cost of crossing the bus: the same database calls in-process and through a
// server process, on one history file of 200 000 songs. Run under a session
// bus (bench/ipc/run.sh starts a private one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "../db/history_fixture.h"
#include "com/task_mem.h"
#include "ipc/client.h"
#include "ipc/server.h"
#include "ipc/service_interfaces.h"
#include "ipc/wire.h"
#include "platform/process.h"
#include "service/db/zv_db_util.h"

namespace zv {
namespace {

// Must match both the fixture file's name and the list length that GetOldSongList checks.
constexpr long kRows = 200000;
std::string g_db;
// Both objects stay alive across all benchmarks and are reset in main before the server is
// terminated.
ComPtr<IZvDBUtil> g_local, g_remote;

// Child mode: serves ZvDBUtil over the bus under kServiceBusName until the loop ends. Exit code 3
// means no bus connection, and 4 means the name could not be taken.
int Serve(const std::string& db) {
  ipc::RegisterServiceInterfaces();
  auto loop = ipc::BusLoop::Connect();
  if (!loop) return 3;
  ipc::ObjectServer server(*loop);
  server.RegisterClass(CLSID_ZvDBUtil, [db](const IID& iid, void** ppv) {
    auto* o = new ZvDBUtil(db);
    // QueryInterface adds the caller's reference and Release drops the one from new. On success
    // the caller holds the only reference; on failure the object is freed.
    HRESULT hr = o->QueryInterface(iid, ppv);
    o->Release();
    return hr;
  });
  if (!server.Start(ipc::kServiceBusName)) return 4;
  loop->Run();
  return 0;
}

void GetSongInfo(benchmark::State& state, IZvDBUtil* db) {
  long i = 0;
  MusicInfo info;
  for (auto _ : state) {
    // The stride 7919 scatters lookups over the table: for example, i=26 gives 205894 % 200000 =
    // 5894.
    std::string path = bench::FixturePath((i++ * 7919) % kRows);
    if (db->GetSongInfo(path, &info) != S_OK) state.SkipWithError("no row");
  }
}

// A database call with a four-byte answer, to tell transport from payload.
void IsSongExisted(benchmark::State& state, IZvDBUtil* db) {
  // The result is ignored; only the call's time is measured.
  for (auto _ : state) db->IsSongExisted(1, 2);
}

// A call that does no work on the server: the bare cost of a round trip.
void EmptyRoundTrip(benchmark::State& state, IZvDBUtil* db) {
  for (auto _ : state) {
    void* pv = nullptr;
    // ZvDBUtil must refuse IID_IZvRecAgent. Any other answer marks the benchmark as failed.
    if (db->QueryInterface(IID_IZvRecAgent, &pv) != E_NOINTERFACE) state.SkipWithError("answered");
  }
}

void GetOldSongList(benchmark::State& state, IZvDBUtil* db) {
  for (auto _ : state) {
    MusicInfo* rows = nullptr;
    int n = 0;
    // The full list must have exactly kRows entries. rows is freed on every iteration, including
    // failed ones.
    if (db->GetOldSongList(&rows, &n) != S_OK || n != kRows) state.SkipWithError("short list");
    CoTaskMemFree(rows);
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  using namespace zv;
  // The same executable serves as the child process when started with --serve and a database path.
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(argv[2]);
  const char* dir = std::getenv("ZV_BENCH_DIR");
  std::filesystem::path base = dir ? dir : "/tmp/zv-bench";
  std::filesystem::create_directories(base);
  g_db = (base / "history-200000.dat").string();
  std::string error;
  if (!bench::MakeHistoryFile(g_db, kRows, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  ProcessOptions o;
  // Starts this program again in --serve mode on the same fixture file.
  o.argv = {argv[0], "--serve", g_db};
  auto server = Process::Start(o, &error);
  if (!server) return std::cerr << error << "\n", 1;
  ipc::RegisterServiceInterfaces();
  // Polls up to 100 times at 50 ms (5 s in all) for the name to get an owner. If it never does,
  // CreateRemoteInstance fails and the program reports "no server".
  for (int i = 0; i < 100 && !ipc::NameHasOwner(ipc::kServiceBusName); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  void* pv = nullptr;
  if (FAILED(ipc::CreateRemoteInstance(ipc::kServiceBusName, CLSID_ZvDBUtil, IID_IZvDBUtil, &pv)))
    return std::cerr << "no server\n", 1;
  // Attach takes over the reference returned in pv without adding another.
  g_remote = ComPtr<IZvDBUtil>::Attach(static_cast<IZvDBUtil*>(pv));
  g_local = ComPtr<IZvDBUtil>::Attach(new ZvDBUtil(g_db));

  // The custom median statistic is added only to this benchmark. With ReportAggregatesOnly, only
  // aggregates of the 5 repetitions are printed.
  benchmark::RegisterBenchmark("GetSongInfo/in-process", GetSongInfo, g_local.Get())
      ->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("median", [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
      });
  benchmark::RegisterBenchmark("GetSongInfo/bus", GetSongInfo, g_remote.Get())
      ->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("IsSongExisted/in-process", IsSongExisted, g_local.Get())
      ->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("IsSongExisted/bus", IsSongExisted, g_remote.Get())
      ->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("EmptyRoundTrip/bus", EmptyRoundTrip, g_remote.Get())
      ->Repetitions(5)->ReportAggregatesOnly(true);
  // A fixed 3 iterations, since each one copies all 200 000 rows.
  benchmark::RegisterBenchmark("GetOldSongList200k/in-process", GetOldSongList, g_local.Get())
      ->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("GetOldSongList200k/bus", GetOldSongList, g_remote.Get())
      ->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Both objects are released while the server process is still running; then it is terminated.
  g_remote.Reset();
  g_local.Reset();
  server->Terminate(0);
  return 0;
}
