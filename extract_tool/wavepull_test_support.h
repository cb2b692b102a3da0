// Helpers of the Wavepull tests: generated sources (cached in the build
// tree), running the program, and checking a clip with independent tools
// (ffprobe, mp3val, ffmpeg's silence and volume detection).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/test_support.h"
#include "writers/mp3_frames_for_test.h"

namespace zv::testing {

// A source: silence with a 440 Hz tone from `tone_from` to `tone_to`, so
// that a clip of the right window is a tone from end to end.
struct SourceSpec {
  std::string name;  // the extension picks the container
  int seconds;
  int rate;
  int channels;
  int tone_from, tone_to;
  std::string codec;  // ffmpeg output options
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::filesystem::path SourceDir() {
  const char* build = std::getenv("ZV_BUILD_DIR");
  auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "test-audio" /
             "wavepull";
  std::filesystem::create_directories(dir);
  return dir;
}

// The source file, generated on first use.
inline std::string Source(const SourceSpec& s) {
  const auto path = SourceDir() / s.name;
  if (std::filesystem::exists(path)) return path.string();
  const std::string tone = "if(between(t\\," + std::to_string(s.tone_from) + "\\," + std::to_string(s.tone_to) +
                           ")\\,0.5*sin(2*PI*440*t)\\,0)";
  std::string exprs = tone;
  if (s.channels == 2) exprs += "|" + tone;
  const auto tmp = SourceDir() / ("tmp-" + s.name);
  std::string cmd = "ffmpeg -v error -y -f lavfi -i " +
                    Quote("aevalsrc=exprs=" + exprs + ":s=" + std::to_string(s.rate) + ":d=" + std::to_string(s.seconds));
  if (s.name.ends_with(".mp4"))
    cmd += " -f lavfi -i " + Quote("testsrc=s=64x48:r=5:d=" + std::to_string(s.seconds)) + " -c:v mpeg4";
  cmd += " " + s.codec + " " + Quote(tmp.string());
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::filesystem::rename(tmp, path);
  return path.string();
}

struct RunResult {
  int exit_code = -1000;
  std::string output;
};

// Runs the Wavepull program in `dir` with `env` added; its standard output
// is captured.
inline RunResult RunWavepull(const std::vector<std::string>& args, const std::string& dir,
                             const std::map<std::string, std::string>& env = {}) {
  const char* program = std::getenv("ZV_WAVEPULL");
  EXPECT_NE(program, nullptr);
  const std::string out = dir + "/stdout.txt";
  ProcessOptions o;
  o.argv = {"sh", "-c", "exec \"$0\" \"$@\" > " + Quote(out), program ? program : "Wavepull"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.working_dir = dir;
  o.env = env;
  RunResult r;
  auto p = Process::Start(o);
  if (!p || p->Wait(std::chrono::seconds(120)) != WaitResult::kExited) return r;
  const int code = p->ExitCode().value_or(-1000);
  r.exit_code = code > 127 ? code - 256 : code;
  r.output = ReadFile(out);
  return r;
}

// Output of a shell command (standard output and error together).
inline std::string Capture(const std::string& cmd, const std::string& dir) {
  const std::string out = dir + "/capture.txt";
  std::system((cmd + " > " + Quote(out) + " 2>&1").c_str());
  return ReadFile(out);
}

inline std::map<std::string, std::string> Probe(const std::string& file, const std::string& dir) {
  std::istringstream in(Capture("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate:format="
                                "duration -of default=nw=1 " + Quote(file), dir));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// A clip of Wavepull: `seconds` long (within 0.1 s), 44 100 Hz MPEG-1 layer
// III at 64 kbit/s CBR in every frame, with the source's channels, that
// mp3val finds sound, ending in an ID3v1 tag, and a tone throughout.
inline void ExpectClip(const std::string& clip, double seconds, int channels, const std::string& dir) {
  SCOPED_TRACE(clip);
  auto p = Probe(clip, dir);
  EXPECT_EQ(p["codec_name"], "mp3");
  EXPECT_EQ(p["sample_rate"], "44100");
  EXPECT_EQ(p["bit_rate"], "64000");
  EXPECT_EQ(p["channels"], std::to_string(channels));
  EXPECT_NEAR(std::atof(p["duration"].c_str()), seconds, 0.1);

  const std::string mp3 = ReadFileBytes(clip);
  ASSERT_GT(mp3.size(), 128u);
  EXPECT_EQ(mp3.compare(mp3.size() - 128, 3, "TAG"), 0);
  auto frames = ParseMp3Frames(mp3, 0, mp3.size() - 128);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().offset + frames.back().size, mp3.size() - 128);
  for (const auto& f : frames) {
    ASSERT_EQ(f.version, 1);
    ASSERT_EQ(f.layer, 3);
    ASSERT_EQ(f.kbps, 64);
  }

  const std::string val = Capture("mp3val " + Quote(clip), dir);
  EXPECT_EQ(val.find("WARNING"), std::string::npos) << val;
  EXPECT_EQ(val.find("ERROR"), std::string::npos) << val;

  const std::string levels = Capture("ffmpeg -nostats -i " + Quote(clip) +
                                     " -af silencedetect=n=-40dB:d=0.3,volumedetect -f null -", dir);
  EXPECT_EQ(levels.find("silence_start"), std::string::npos) << "the clip holds silence: wrong window\n" << levels;
  auto mean = levels.find("mean_volume: ");
  ASSERT_NE(mean, std::string::npos) << levels;
  EXPECT_GT(std::atof(levels.c_str() + mean + 13), -20.0) << levels;
}

}  // namespace zv::testing
