#include "extract_tool/wavepull.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "extract_tool/wavepull_test_support.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::SourceSpec;

const std::string kStart = "开始转换，请等待...\n";
const std::string kFailed = "\n转换失败！\n";

// Runs the program's main flow in this process; its output is returned.
int RunInProcess(std::vector<std::string> args, std::string* output) {
  args.insert(args.begin(), "Wavepull");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  const int code = WavepullMain(static_cast<int>(argv.size()), argv.data(), out);
  std::rewind(out);
  output->clear();
  for (int c; (c = std::fgetc(out)) != EOF;) output->push_back(static_cast<char>(c));
  std::fclose(out);
  return code;
}

bool EndsWith(const std::string& s, const std::string& end) { return s.size() >= end.size() && s.ends_with(end); }

TEST(Wavepull, UsageWithFewerThanTwoArguments) {
  const std::string usage =
      "Usage: Wavepull <SourceFile> <DestFile> [-D]\n\t-D: means Debug. If specified, will print debug information.\n";
  std::string out;
  EXPECT_EQ(RunInProcess({}, &out), -1);
  EXPECT_EQ(out, usage);
  EXPECT_EQ(RunInProcess({"only-source.mp3"}, &out), -1);
  EXPECT_EQ(out, usage);
}

// Sources without usable audio and destinations that cannot be written fail
// with the failure message, and leave no clip behind (nor delete a file the
// run did not create).
TEST(Wavepull, FailsCleanly) {
  testing::TempDir dir;
  const std::string video_only = dir / "video.mp4";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=2:s=64x48 -c:v mpeg4 " + testing::Quote(video_only))
                            .c_str()),
            0);
  testing::WriteFile(dir / "text.mp3", "no media here");
  testing::WriteFile(dir / "existing.mp3", "keep me");
  const std::string own = dir / "own.wav";
  fs::copy_file(testing::Source(SourceSpec{"mono22k.wav", 60, 22050, 1, 35, 42, "-c:a pcm_s16le"}), own);
  const auto own_size = fs::file_size(own);
  const std::string good = testing::Source(SourceSpec{"mono22k.wav", 60, 22050, 1, 35, 42, "-c:a pcm_s16le"});
  struct Case {
    std::string source, dest;
  };
  const Case cases[] = {
      {dir / "missing.mp3", dir / "a.mp3"},
      {video_only, dir / "b.mp3"},
      {dir / "text.mp3", dir / "c.mp3"},
      {dir / "missing.mp3", dir / "existing.mp3"},
      {good, dir / "no/such/folder/d.mp3"},
      {good, std::string(300, 'x') + ".mp3"},
      {own, own},
      {own, dir.path() + "/./own.wav"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunInProcess({c.source, c.dest}, &out), -1) << c.source;
    EXPECT_EQ(out, kStart + kFailed) << c.source;
  }
  EXPECT_EQ(testing::ReadFile(dir / "existing.mp3"), "keep me");
  EXPECT_EQ(fs::file_size(own), own_size) << "the source is never its own destination";
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST(Wavepull, FullDiskFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string good = testing::Source(SourceSpec{"mono22k.wav", 60, 22050, 1, 35, 42, "-c:a pcm_s16le"});
  std::string out;
  EXPECT_EQ(RunInProcess({good, "/dev/full"}, &out), -1);
  EXPECT_EQ(out, kStart + kFailed);
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// The short and middle-sized sources of every container kind, mono and
// stereo, 22 050 and 48 000 Hz.
TEST(Wavepull, ClipsOfShortSources) {
  struct Case {
    SourceSpec source;
    double seconds;
  };
  const Case cases[] = {
      {{"mono22k.wav", 60, 22050, 1, 35, 42, "-c:a pcm_s16le"}, 7},
      {{"stereo48k.flac", 60, 48000, 2, 35, 42, "-c:a flac"}, 7},
      {{"forty22k.mp3", 40, 22050, 1, 35, 40, "-c:a libmp3lame -b:a 64k"}, 5},
      {{"thirty48k.wav", 30, 48000, 2, 23, 30, "-c:a pcm_s16le"}, 7},
      {{"thirty48k.wma", 30, 48000, 2, 23, 30, "-c:a wmav2 -b:a 128k"}, 7},
      {{"five44k.wav", 5, 44100, 2, 0, 5, "-c:a pcm_s16le"}, 5},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const std::string clip = dir / (c.source.name + ".clip.mp3");
    auto r = testing::RunWavepull({testing::Source(c.source), clip}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << c.source.name << "\n" << r.output;
    EXPECT_TRUE(r.output.starts_with(kStart + "\n转换成功，用了")) << r.output;
    EXPECT_TRUE(EndsWith(r.output, "毫秒。")) << r.output;
    testing::ExpectClip(clip, c.seconds, c.source.channels, dir.path());
  }
}

// A VBR MP3 without an information tag that begins quietly is taken for
// far longer than it is; when its real end comes before the window, the clip
// is its last 7 s as for any short source (here noise after 3 s of silence).
TEST(Wavepull, SourceShorterThanItsEstimateGivesItsLastSeconds) {
  const auto path = testing::SourceDir() / "underestimated.mp3";
  if (!fs::exists(path)) {
    const auto tmp = testing::SourceDir() / "tmp-underestimated.mp3";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i aevalsrc=0:s=44100:d=3 -f lavfi -i "
                           "anoisesrc=d=20:a=0.5:r=44100 -filter_complex '[0][1]concat=n=2:v=0:a=1' "
                           "-c:a libmp3lame -q:a 0 -write_xing 0 " + testing::Quote(tmp.string()))
                              .c_str()),
              0);
    fs::rename(tmp, path);
  }
  testing::TempDir dir;
  ASSERT_GT(std::atof(testing::Probe(path.string(), dir.path())["duration"].c_str()), 42.0)
      << "the source must look longer than it is";
  auto r = testing::RunWavepull({path.string(), dir / "clip.mp3"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  testing::ExpectClip(dir / "clip.mp3", 7.0, 1, dir.path());
}

// -D (in any case) as exactly the third argument prints the steps, shows the
// message box before the run and writes FFmpeg's log to Converter.log in the
// working folder; any other third argument, or a fourth, changes nothing.
TEST(Wavepull, DebugMode) {
  const std::string source = testing::Source(SourceSpec{"mono22k.wav", 60, 22050, 1, 35, 42, "-c:a pcm_s16le"});
  struct Case {
    std::vector<std::string> extra;
    bool debug;
  };
  for (const Case& c : {Case{{"-D"}, true}, Case{{"-d"}, true}, Case{{"-x"}, false}, Case{{"-D", "more"}, false}}) {
    testing::TempDir dir;
    std::vector<std::string> args = {source, dir / "clip.mp3"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = testing::RunWavepull(args, dir.path(),
                                  {{"ZORVAN_MSGBOX", "auto:ok"}, {"ZORVAN_MSGBOX_LOG", dir / "boxes.log"}});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    if (c.debug) {
      EXPECT_TRUE(r.output.starts_with(kStart + "Start building graph...\nBuild graph success!\nrunning...\n"))
          << r.output;
      EXPECT_NE(r.output.find("\n转换成功，用了"), std::string::npos) << r.output;
      EXPECT_EQ(testing::ReadFile(dir / "boxes.log"), "About to Run Filter Graph, Press OK to continue!\tinfo\tok\n");
      EXPECT_FALSE(testing::ReadFile(dir / "Converter.log").empty());
    } else {
      EXPECT_TRUE(r.output.starts_with(kStart + "\n转换成功，用了")) << r.output;
      EXPECT_FALSE(fs::exists(dir / "boxes.log"));
      EXPECT_FALSE(fs::exists(dir / "Converter.log"));
    }
  }
}

TEST(Wavepull, DebugModeNamesTheFailedStep) {
  testing::TempDir dir;
  auto r = testing::RunWavepull({dir / "missing.wma", dir / "clip.mp3", "-D"}, dir.path(),
                                {{"ZORVAN_MSGBOX", "auto:ok"}, {"ZORVAN_MSGBOX_LOG", dir / "boxes.log"}});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.output, kStart + "Start building graph...\nNo audio renderer found\n" + kFailed);
  EXPECT_FALSE(fs::exists(dir / "boxes.log")) << "no box when there is nothing to run";
}

}  // namespace
}  // namespace zv
