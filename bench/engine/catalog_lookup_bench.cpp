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

// Times one lookup per iteration of the query `make(i)` gives; `check(i, m)`
// tells whether a found match is the right one.
template <class Make, class Check>
void TimeLookups(benchmark::State& state, Make make, Check check) {
  Catalog* c = SharedCatalog();
  std::vector<double> ms;
  std::uint32_t i = 0;
  int right = 0;
  for (auto _ : state) {
    FingerprintItems q = make(i);
    auto t0 = std::chrono::steady_clock::now();
    CatalogMatch m;
    bool found = c->Lookup(q, &m);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    right += check(i++, found, m);
  }
  std::sort(ms.begin(), ms.end());
  CatalogStats st;
  c->Stats(&st);
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
  state.counters["right_share"] = static_cast<double>(right) / static_cast<double>(ms.size());
  state.counters["songs"] = static_cast<double>(st.songs);
  state.counters["bytes_per_song"] = static_cast<double>(st.file_bytes) / std::max<std::int64_t>(1, st.songs);
}

std::uint32_t Pick(std::uint32_t i) { return (i * 7919u) % static_cast<std::uint32_t>(SongCount()); }

bool IsSong(std::uint32_t song, bool found, const CatalogMatch& m) {
  return found && m.song.title == "Song " + std::to_string(song);
}

// A 30-second part of a stored song with 10 % of its bits flipped.
void BM_LookupKnownPart(benchmark::State& state) {
  TimeLookups(
      state,
      [](std::uint32_t i) {
        FingerprintItems f = testing::SyntheticFingerprint(Pick(i), kWords);
        return testing::FlipBits(FingerprintItems(f.begin() + 300, f.begin() + 540), 0.10, i);
      },
      [](std::uint32_t i, bool found, const CatalogMatch& m) { return IsSong(Pick(i), found, m); });
}
BENCHMARK(BM_LookupKnownPart)->Iterations(500)->Unit(benchmark::kMillisecond);

// A whole stored song with 5 % of its bits flipped, as the engine asks.
void BM_LookupWholeKnownSong(benchmark::State& state) {
  TimeLookups(
      state,
      [](std::uint32_t i) { return testing::FlipBits(testing::SyntheticFingerprint(Pick(i), kWords), 0.05, i); },
      [](std::uint32_t i, bool found, const CatalogMatch& m) { return IsSong(Pick(i), found, m); });
}
BENCHMARK(BM_LookupWholeKnownSong)->Iterations(500)->Unit(benchmark::kMillisecond);

// A song that is not stored costs both passes over the index.
void BM_LookupUnknownSong(benchmark::State& state) {
  TimeLookups(
      state, [](std::uint32_t i) { return testing::SyntheticFingerprint(0x80000000u + i, kWords); },
      [](std::uint32_t, bool found, const CatalogMatch&) { return !found; });
}
BENCHMARK(BM_LookupUnknownSong)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
