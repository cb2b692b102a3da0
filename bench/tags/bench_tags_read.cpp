// Reads title, artist and album of a folder of MP3 files through tags/ and,
// in the same run, through mutagen in one Python process, and prints both
// times and their ratio.
//
//   bench_tags_read [--files N] [--rounds R] [--dir DIR]
//
// DIR (default ./bench-tags-data) is filled with N tagged copies of a
// generated tone the first time. Both sides read warm files; the best of R
// rounds counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "tags/tag_reader.h"

namespace {

namespace fs = std::filesystem;

// Absolute interpreter path used for both the "make" and "time" steps of the script.
const char* kPython = "/usr/bin/python3";

// True only when the process starts, exits normally, and returns exit code 0.
bool Run(const std::vector<std::string>& argv) {
  zv::ProcessOptions options;
  options.argv = argv;
  auto p = zv::Process::Start(options);
  return p && p->Wait(std::chrono::milliseconds(-1)) == zv::WaitResult::kExited &&
         p->ExitCode() == 0;
}

// Only direct children whose extension is exactly ".mp3" count, so ".MP3" does not. The list is
// sorted for a fixed read order. A directory that cannot be read yields an empty list.
std::vector<std::string> Mp3Files(const std::string& dir) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".mp3") paths.push_back(e.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Reuses dir when it already holds exactly `files` MP3 files. Otherwise it wipes dir and makes a 3
// s, 440 Hz stereo WAV with sox, encodes it at 128 kbit/s with lame, and has the script write the
// copies. The temporary files end in ".tmp", so Mp3Files never counts them. fs::remove returns
// false if a temporary file is missing, which also fails the step.
bool Prepare(const std::string& dir, int files, const std::string& script) {
  if (static_cast<int>(Mp3Files(dir).size()) == files) return true;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string wav = dir + "/tone.wav.tmp", mp3 = dir + "/tone.mp3.tmp";
  std::printf("making %d files in %s ...\n", files, dir.c_str());
  return Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-t", "wav", wav, "synth", "3",
              "sine", "440"}) &&
         Run({"lame", "--quiet", "-b", "128", wav, mp3}) &&
         Run({kPython, script, "make", dir, std::to_string(files), mp3}) &&
         fs::remove(wav) && fs::remove(mp3);
}

}  // namespace

int main(int argc, char** argv) {
  int files = 1000, rounds = 5;
  std::string dir = "bench-tags-data";
  // Flags are read in flag/value pairs. Unknown flags are skipped, and a trailing flag without a
  // value is ignored. A non-numeric count becomes 0 through atoi and is then rejected below.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--files") files = std::atoi(argv[i + 1]);
    if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (a == "--dir") dir = argv[i + 1];
  }
  // ZV_BENCH_TAGS_DIR is a string literal joined to the script name at compile time.
  const std::string script = ZV_BENCH_TAGS_DIR "/peer_mutagen.py";
  if (files <= 0 || rounds <= 0 || !Prepare(dir, files, script)) {
    std::fprintf(stderr, "bench_tags_read: cannot prepare %s\n", dir.c_str());
    return 1;
  }
  const std::vector<std::string> paths = Mp3Files(dir);

  zv::TagReader reader;
  double best_ms = 1e300;
  std::size_t checksum = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    // Reset each round, so the printed value covers one pass. It sums title, artist and album
    // lengths, so every read result is used.
    checksum = 0;
    for (const auto& p : paths) {
      const zv::TagFields f = reader.Read(p);
      checksum += f.title.size() + f.artist.size() + f.album.size();
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best_ms = std::min(best_ms, took.count());
  }

  // The name starts with a dot and has no ".mp3" extension, so later file listings never count it.
  const std::string out = dir + "/.peer.json";
  if (!Run({kPython, script, "time", dir, std::to_string(rounds), out})) {
    std::fprintf(stderr, "bench_tags_read: the mutagen side failed\n");
    return 1;
  }
  std::ifstream in(out);
  const auto peer = nlohmann::json::parse(in);
  // Expects "best_ms" and "checksum" keys. Malformed JSON makes parse throw.
  const double peer_ms = peer["best_ms"];

  std::printf("files:   %zu (best of %d rounds)\n", paths.size(), rounds);
  // Per-file time is best_ms * 1000 / file count: for example, 120 ms over 1000 files gives 120
  // us.
  std::printf("tags/:   %8.1f ms  (%.1f us per file, %zu bytes of text)\n", best_ms,
              best_ms * 1000.0 / paths.size(), checksum);
  std::printf("mutagen: %8.1f ms  (%.1f us per file, %zu bytes of text)\n", peer_ms,
              peer_ms * 1000.0 / paths.size(), static_cast<std::size_t>(peer["checksum"]));
  // mutagen time over ours: for example, 500 ms against 50 ms prints 10.0.
  std::printf("ratio:   tags/ is %.1f times as fast as mutagen\n", peer_ms / best_ms);
  return 0;
}
