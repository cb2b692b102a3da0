/*
 * Builds real song files for the tag tests by running outside programs: sox makes a two-second
 * sine tone, lame or ffmpeg encodes it, and the result is kept as a sample under the build tree,
 * or under the temp folder when no build tree is set. MakeSong copies a sample for each test and
 * lets the Python probe script plant tags; ProbeTags reads them back as JSON through the same
 * script. Every outside program goes through RunProgram, which stops a run after one minute. The
 * sample paths are function-local statics, so each sample is attempted once per process, and an
 * empty path is kept when making it failed.
 */
#include "tags/testing/tag_test_util.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/process.h"
#include "platform/test_support.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// A variable that is unset and one that is set to an empty string both give `fallback`.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

std::string ProbeScript() {
  return EnvOr("ZV_SOURCE_DIR", ZV_TAGS_SOURCE_ROOT) + "/tags/testing/tag_probe.py";
}

// Creation errors are ignored here; a folder that cannot be made only shows later, as a sample
// that failed.
std::string SampleDir() {
  const std::string dir =
      EnvOr("ZV_BUILD_DIR", fs::temp_directory_path().string()) + "/test-audio/tags";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

// Makes `name` in the sample folder once; a half-made file never shows
// under the final name, so tests running side by side can share it.
std::string MakeSample(const std::string& name,
                       const std::vector<std::vector<std::string>>& steps) {
  const std::string dir = SampleDir();
  const std::string path = dir + "/" + name;
  // A file under the final name is taken as finished, because only a complete file is ever renamed
  // to it.
  if (fs::exists(path)) return path;
  TempDir work;
  const std::string wav = work / "tone.wav";
  const std::string out = work / name;
  if (RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine",
                  "440"}) != 0) {
    return {};
  }
  // `argv` is a copy of each step, so IN and OUT are replaced without changing `steps`; any
  // failing step returns empty and leaves nothing under the final name.
  for (auto argv : steps) {
    for (auto& a : argv) {
      if (a == "IN") a = wav;
      if (a == "OUT") a = out;
    }
    if (RunProgram(argv) != 0) return {};
  }
  std::error_code ec;
  fs::rename(out, path, ec);  // a rename within the build tree
  // When the rename fails, for instance because the work folder is on another file system, the
  // file is copied to a ".part" name beside the target and then renamed, so the final name still
  // appears only once the file is whole.
  if (ec) {
    fs::copy_file(out, path + ".part", fs::copy_options::overwrite_existing, ec);
    fs::rename(path + ".part", path, ec);
  }
  return ec ? std::string() : path;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.argv = argv;
  options.quiet = true;
  auto process = Process::Start(options);
  if (!process) return -1;
  // A run still going after 60 s is terminated and counted as -1, the same as a program that could
  // not start.
  if (process->Wait(std::chrono::seconds(60)) != WaitResult::kExited) {
    process->Terminate(-1);
    return -1;
  }
  return process->ExitCode().value_or(-1);
}

const std::string& Python() {
  // Debian's own interpreter, which has mutagen, whatever else is on PATH.
  static const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  return python;
}

const std::string& SampleMp3() {
  static const std::string path =
      MakeSample("tone.mp3", {{"lame", "--quiet", "-b", "128", "IN", "OUT"}});
  return path;
}

const std::string& SampleWma() {
  static const std::string path = MakeSample(
      "tone.wma", {{"ffmpeg", "-loglevel", "error", "-y", "-i", "IN", "-c:a", "wmav2", "-b:a",
                    "64k", "OUT"}});
  return path;
}

bool MakeSong(const std::string& path, const nlohmann::json& recipe) {
  // The extension test is case-sensitive, so "A.WMA" gets the MP3 sample.
  const bool wma = path.size() > 4 && path.compare(path.size() - 4, 4, ".wma") == 0;
  const std::string& sample = wma ? SampleWma() : SampleMp3();
  std::error_code ec;
  if (sample.empty() || !fs::copy_file(sample, path, fs::copy_options::overwrite_existing, ec)) {
    return false;
  }
  // An empty recipe leaves an untagged copy of the sample.
  if (recipe.empty()) return true;
  const std::string spec_file = path + ".recipe.json";
  // The recipe goes to the script as a file beside the song and is removed whatever the script
  // returns.
  std::ofstream(spec_file) << recipe.dump();
  const int rc = RunProgram({Python(), ProbeScript(), "make", path, spec_file});
  fs::remove(spec_file, ec);
  return rc == 0;
}

nlohmann::json ProbeTags(const std::string& path) {
  TempDir work;
  const std::string out = work / "probe.json";
  // Gives null when the probe fails; parsing with exceptions turned off gives a discarded value
  // for malformed JSON instead of throwing.
  if (RunProgram({Python(), ProbeScript(), "probe", path, out}) != 0) return nullptr;
  std::ifstream in(out);
  return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace zv::testing
