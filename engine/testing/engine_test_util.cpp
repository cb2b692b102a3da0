/*
 * Builds the engine tests' corpus by running the corpus tool under a file lock and reading the
 * manifest it writes. Fingerprints come from a seeded Mersenne Twister, so a seed gives the same
 * words on every run.
 */
#include "engine/testing/engine_test_util.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/process.h"

namespace zv::testing {
namespace {

bool Run(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.argv = argv;
  o.quiet = true;
  auto p = Process::Start(o);
  // False when the process cannot start, has not exited after five minutes, or exits with a
  // non-zero code.
  if (!p || p->Wait(std::chrono::minutes(5)) != WaitResult::kExited) return false;
  return p->ExitCode() == 0;
}

std::vector<CorpusFile> MakeCorpus() {
  const char* build = std::getenv("ZV_BUILD_DIR");
  const char* source = std::getenv("ZV_SOURCE_DIR");
  if (!build || !source) return {};
  std::string dir = std::string(build) + "/test-audio/engine-corpus";
  std::string tool = std::string(source) + "/tools/make-corpus/make-corpus";
  Run({"mkdir", "-p", dir});
  // Tests run in parallel; one makes the corpus while the others wait.
  auto lock = FileLock::Acquire(dir + "/.lock");
  // The lock lives to the end of the function, covering both tool runs and the reading of the
  // manifest.
  if (!lock || !Run({tool, dir, "4"}) || !Run({tool, dir, "2", "--first", "500", "--clean-only"})) return {};
  std::vector<CorpusFile> files;
  std::ifstream in(dir + "/manifest.tsv");
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    CorpusFile f;
    std::string song, rel;
    // Rows are tab-separated: kind, song number, variant, path relative to the corpus directory,
    // title, artist, album.
    std::getline(row, f.kind, '\t');
    std::getline(row, song, '\t');
    std::getline(row, f.variant, '\t');
    std::getline(row, rel, '\t');
    std::getline(row, f.title, '\t');
    std::getline(row, f.artist, '\t');
    std::getline(row, f.album, '\t');
    f.song = std::atoi(song.c_str());
    f.path = dir + "/" + rel;
    files.push_back(f);
  }
  return files;
}

}  // namespace

const std::vector<CorpusFile>& TestCorpus() {
  // Made once per process on first use; an empty corpus after a failure is kept, not retried.
  static const std::vector<CorpusFile> files = MakeCorpus();
  return files;
}

std::vector<CorpusFile> CorpusFiles(const std::string& variant) {
  std::vector<CorpusFile> out;
  for (const auto& f : TestCorpus())
    if (f.variant == variant) out.push_back(f);
  return out;
}

FingerprintItems SyntheticFingerprint(std::uint32_t seed, std::size_t words) {
  std::mt19937 rng(seed);
  FingerprintItems out;
  std::uint32_t w = rng();
  for (std::size_t i = 0; i < words; ++i) {
    // A position drawn twice cancels out, so neighbouring words differ in at most six bits.
    for (int flips = 0; flips < 6; ++flips) w ^= 1u << (rng() % 32);
    out.push_back(w);
  }
  return out;
}

FingerprintItems FlipBits(FingerprintItems items, double share, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // With share 0.1 over 100 words, about 320 of the 3200 bits flip.
  std::bernoulli_distribution flip(share);
  for (auto& w : items)
    for (int b = 0; b < 32; ++b)
      if (flip(rng)) w ^= 1u << b;
  return items;
}

}  // namespace zv::testing
