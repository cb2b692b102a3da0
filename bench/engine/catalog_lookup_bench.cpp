// Lookups in a large catalogue of synthetic fingerprints (two minutes of
// words per song). The catalogue is built once and kept in the build tree
// (ZV_BENCH_SONGS songs, default 100000; ZV_BENCH_CATALOG names the file).
// Each lookup asks for a 30-second part of a stored song with 10 % of its
// bits flipped, or for a song that is not stored; the counters give the
// median and 95th percentile times and the catalogue's size per song.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/catalog.h"
#include "engine/testing/engine_test_util.h"

namespace zv {
namespace {

constexpr std::size_t kWords = 970;  // 120 s

std::size_t SongCount() {
  const char* n = std::getenv("ZV_BENCH_SONGS");
  return n ? std::strtoul(n, nullptr, 10) : 100000;
}

std::string CatalogPath() {
  if (const char* p = std::getenv("ZV_BENCH_CATALOG")) return p;
  return "catalog-bench-" + std::to_string(SongCount()) + ".db";
}

Catalog* SharedCatalog() {
  static std::unique_ptr<Catalog> catalog = [] {
    std::string path = CatalogPath();
    bool fresh = !std::filesystem::exists(path);
    std::string error;
    auto c = Catalog::Open(path, true, &error);
    if (!c) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    CatalogStats st;
    c->Stats(&st);
    if (fresh || st.songs < static_cast<std::int64_t>(SongCount())) {
      auto t0 = std::chrono::steady_clock::now();
      c->BeginBulk();
      for (std::size_t i = static_cast<std::size_t>(st.songs); i < SongCount(); ++i) {
        SongInfo s;
        s.title = "Song " + std::to_string(i);
        s.artist = "Artist " + std::to_string(i % 5000);
        c->Add(&s, testing::SyntheticFingerprint(static_cast<std::uint32_t>(i), kWords), nullptr, false);
        if (i % 20000 == 19999) {
          c->EndBulk();
          c->BeginBulk();
          std::fprintf(stderr, "built %zu songs\n", i + 1);
        }
      }
      c->EndBulk();
      std::fprintf(stderr, "built the catalogue in %.0f s\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return c;
  }();
  return catalog.get();
}

void Report(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  CatalogStats st;
  SharedCatalog()->Stats(&st);
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
  state.counters["songs"] = static_cast<double>(st.songs);
  state.counters["bytes_per_song"] = static_cast<double>(st.file_bytes) / std::max<std::int64_t>(1, st.songs);
}

void BM_LookupKnownPart(benchmark::State& state) {
  Catalog* c = SharedCatalog();
  std::vector<double> ms;
  std::uint32_t i = 0;
  int found = 0;
  for (auto _ : state) {
    std::uint32_t song = (i * 7919u) % static_cast<std::uint32_t>(SongCount());
    FingerprintItems f = testing::SyntheticFingerprint(song, kWords);
    FingerprintItems part(f.begin() + 300, f.begin() + 540);
    part = testing::FlipBits(part, 0.10, i++);
    auto t0 = std::chrono::steady_clock::now();
    CatalogMatch m;
    found += c->Lookup(part, &m) && m.song.title == "Song " + std::to_string(song);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  Report(state, ms);
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(ms.size());
}
BENCHMARK(BM_LookupKnownPart)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_LookupWholeKnownSong(benchmark::State& state) {
  Catalog* c = SharedCatalog();
  std::vector<double> ms;
  std::uint32_t i = 0;
  for (auto _ : state) {
    std::uint32_t song = (i * 104729u) % static_cast<std::uint32_t>(SongCount());
    FingerprintItems f = testing::FlipBits(testing::SyntheticFingerprint(song, kWords), 0.05, i++);
    auto t0 = std::chrono::steady_clock::now();
    CatalogMatch m;
    benchmark::DoNotOptimize(c->Lookup(f, &m));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  Report(state, ms);
}
BENCHMARK(BM_LookupWholeKnownSong)->Iterations(500)->Unit(benchmark::kMillisecond);

// An unknown song costs two passes over the index.
void BM_LookupUnknownSong(benchmark::State& state) {
  Catalog* c = SharedCatalog();
  std::vector<double> ms;
  std::uint32_t i = 0;
  for (auto _ : state) {
    FingerprintItems f = testing::SyntheticFingerprint(0x80000000u + i++, kWords);
    auto t0 = std::chrono::steady_clock::now();
    CatalogMatch m;
    benchmark::DoNotOptimize(c->Lookup(f, &m));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  Report(state, ms);
}
BENCHMARK(BM_LookupUnknownSong)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
