// Benchmarks of the song history database on files of 100 000 and 200 000
// songs, each call with its own connection as the service makes it.
//
//   db_bench [benchmark flags]          the Google Benchmark suite
//   db_bench --old-song-list FILE RUNS  median milliseconds of GetOldSongList
//                                       with count 0 (for compare_sqlite3.sh)
//   db_bench --make FILE ROWS           makes a fixture file
//
// Fixture files are kept in $ZV_BENCH_DIR (default: a folder below the
// system's temporary directory) and made once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/db/history_fixture.h"
#include "com/task_mem.h"
#include "service/db/zv_db_util.h"

namespace zv::bench {
namespace {

std::string FixtureFile(long rows) {
  const char* dir = std::getenv("ZV_BENCH_DIR");
  std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path() / "zv-db-bench";
  std::filesystem::create_directories(base);
  return (base / ("history-" + std::to_string(rows) + ".dat")).string();
}

std::string Fixture(long rows) {
  std::string path = FixtureFile(rows);
  std::string error;
  if (!MakeHistoryFile(path, rows, &error)) {
    std::fprintf(stderr, "fixture %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  return path;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_GetSongInfoByPath(benchmark::State& state) {
  const long rows = state.range(0);
  ComPtr<ZvDBUtil> db = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(Fixture(rows)));
  std::mt19937 rng(7);
  std::vector<double> us;
  for (auto _ : state) {
    std::string path = FixturePath(static_cast<long>(rng() % rows));
    MusicInfo info;
    auto t0 = Clock::now();
    HRESULT hr = db->GetSongInfo(path, &info);
    us.push_back(Micros(Clock::now() - t0));
    if (hr != S_OK) state.SkipWithError("song not found");
    benchmark::DoNotOptimize(info);
  }
  state.counters["median_us"] = Median(us);
}
BENCHMARK(BM_GetSongInfoByPath)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_InserTaskList50(benchmark::State& state) {
  // A copy of the fixture, so the new songs do not grow the shared file.
  std::string source = Fixture(100000);
  std::string path = source + ".insert";
  std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
  ComPtr<ZvDBUtil> db = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(path));
  std::vector<InitTaskInfo> tasks(50);
  std::vector<double> us;
  long batch = 0;
  for (auto _ : state) {
    for (int k = 0; k < 50; ++k)
      std::snprintf(tasks[k].filepath, sizeof tasks[k].filepath, "/home/listener/New/%ld/%02d - New Song.mp3",
                    batch, k);
    ++batch;
    auto t0 = Clock::now();
    if (db->InserTaskList(tasks.data(), 50) != S_OK) state.SkipWithError("InserTaskList failed");
    us.push_back(Micros(Clock::now() - t0));
  }
  state.counters["median_ms"] = Median(us) / 1000;
  db.Reset();
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}
BENCHMARK(BM_InserTaskList50)->Unit(benchmark::kMillisecond);

// The whole history, as the UI loads it at start.
double OldSongListMillis(ZvDBUtil* db) {
  MusicInfo* infos = nullptr;
  int n = 0;
  auto t0 = Clock::now();
  HRESULT hr = db->GetOldSongList(&infos, &n);
  double ms = Micros(Clock::now() - t0) / 1000;
  CoTaskMemFree(infos);
  return hr == S_OK ? ms : -1;
}

void BM_GetOldSongListAll(benchmark::State& state) {
  ComPtr<ZvDBUtil> db = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(Fixture(state.range(0))));
  for (auto _ : state) {
    if (OldSongListMillis(db.Get()) < 0) state.SkipWithError("GetOldSongList failed");
  }
}
BENCHMARK(BM_GetOldSongListAll)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

int OldSongListMain(const std::string& path, int runs) {
  ComPtr<ZvDBUtil> db = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(path));
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    double t = OldSongListMillis(db.Get());
    if (t < 0) return 1;
    ms.push_back(t);
  }
  std::printf("%.1f\n", Median(ms));
  return 0;
}

}  // namespace
}  // namespace zv::bench

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--make" && argc == 4) {
    std::string error;
    if (zv::bench::MakeHistoryFile(argv[2], std::atol(argv[3]), &error)) return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (mode == "--old-song-list" && argc == 4) return zv::bench::OldSongListMain(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
