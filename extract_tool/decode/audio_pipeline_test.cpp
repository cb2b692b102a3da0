/*
 * Tests the pipeline with files whose samples give their own position: ramp WAVs written here,
 * plus a FLAC copy, a six-channel file, a video-only file and a text file, most made with the
 * ffmpeg command line, which must be on the path. Each test collects everything delivered in a
 * Collect consumer.
 */
#include "extract_tool/decode/audio_pipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extract_tool/decode/ffmpeg_log.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Sample i of channel 0 is Ramp(i), of channel 1 -Ramp(i): every delivered
// sample tells where in the source it came from.
std::int16_t Ramp(std::int64_t i) { return static_cast<std::int16_t>(i % 20000 - 10000); }

// Sample i is Ramp(i); for example Ramp(12000) is 2000. The header is the plain 44-byte one: RIFF
// size 36 plus the data, a 16-byte PCM format chunk (tag 1), byte rate rate × channels × 2, and a
// block of channels × 2 bytes.
void WriteRampWav(const std::string& path, int rate, int channels, int frames) {
  std::vector<std::int16_t> pcm;
  for (int i = 0; i < frames; ++i) {
    pcm.push_back(Ramp(i));
    if (channels == 2) pcm.push_back(static_cast<std::int16_t>(-Ramp(i)));
  }
  auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<char*>(&v), 4); };
  auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<char*>(&v), 2); };
  std::ofstream o(path, std::ios::binary);
  const std::uint32_t data = static_cast<std::uint32_t>(pcm.size() * 2);
  o.write("RIFF", 4);
  u32(o, 36 + data);
  o.write("WAVEfmt ", 8);
  u32(o, 16);
  u16(o, 1);
  u16(o, static_cast<std::uint16_t>(channels));
  u32(o, static_cast<std::uint32_t>(rate));
  u32(o, static_cast<std::uint32_t>(rate * channels * 2));
  u16(o, static_cast<std::uint16_t>(channels * 2));
  u16(o, 16);
  o.write("data", 4);
  u32(o, data);
  o.write(reinterpret_cast<const char*>(pcm.data()), data);
}

struct Collect : AudioConsumer {
  // limit counts frames: Consume answers false once that many are collected, so a limit of 1
  // refuses after the first chunk.
  explicit Collect(int channels, std::size_t limit = SIZE_MAX) : channels(channels), limit(limit) {}
  bool Consume(const std::int16_t* s, std::size_t frames) override {
    got.insert(got.end(), s, s + frames * channels);
    ++calls;
    return got.size() / channels < limit;
  }
  std::size_t frames() const { return got.size() / channels; }
  int channels;
  std::size_t limit;
  int calls = 0;
  std::vector<std::int16_t> got;
};

class AudioPipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Null silences FFmpeg's own logging for the tests.
    SetFfmpegLogFile(nullptr);
    const char* build = std::getenv("ZV_BUILD_DIR");
    dir_ = fs::path(build ? build : fs::temp_directory_path().string()) / "test-audio" / "decode";
    fs::create_directories(dir_);
    WriteRampWav(File("mono8k.wav"), 8000, 1, 4 * 8000);
    WriteRampWav(File("stereo44k.wav"), 44100, 2, 3 * 44100);
    // The FLAC copy holds the same samples but must be decoded and seeked, testing the pre-roll
    // and the trimming.
    Run("ffmpeg -v error -y -i '" + File("mono8k.wav") + "' '" + File("mono8k.flac") + "'");
    // A one-second sine copied to all six channels of a 5.1 layout, to check the mixdown.
    Run("ffmpeg -v error -y -f lavfi -i sine=f=440:d=1:r=44100 -af pan='5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' '" +
        File("six.wav") + "'");
    Run("ffmpeg -v error -y -f lavfi -i testsrc=d=1:s=64x48 -c:v mpeg4 '" + File("video_only.mp4") + "'");
    std::ofstream(File("text.mp3")) << "this is no media file";
  }
  static void Run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  static std::string File(const std::string& name) { return (dir_ / name).string(); }
  static fs::path dir_;
};
fs::path AudioPipelineTest::dir_;

// The window is cut exactly to the sample, also after a seek into a
// compressed file, and slicing the work does not change the result.
TEST_F(AudioPipelineTest, WindowIsExactToTheSample) {
  struct Case {
    const char* file;
    int channels, rate;
    std::int64_t start_us, stop_us, first, count;
  };
  // first and count follow from the window: 1.5 s at 8000 Hz is frame 12000 and 0.75 s is 6000
  // frames; 125 µs is one frame; a stop at 9 s in the 3 s stereo file ends at the file's end, 0.5
  // s after 2.5 s, which is 22050 frames.
  for (const Case& c : {Case{"mono8k.wav", 1, 8000, 1500000, 2250000, 12000, 6000},
                        Case{"mono8k.flac", 1, 8000, 1500000, 2250000, 12000, 6000},
                        Case{"mono8k.flac", 1, 8000, 0, 125, 0, 1},
                        Case{"stereo44k.wav", 2, 44100, 1000000, -1, 44100, 2 * 44100},
                        Case{"stereo44k.wav", 2, 44100, 2500000, 9000000, 110250, 22050}}) {
    // A budget of 0 makes each Pump call one Step, so many small slices must give what a few large
    // ones give.
    for (int budget_ms : {0, 1000}) {
      AudioPipeline p;
      ASSERT_EQ(p.Open(File(c.file)), DecodeStatus::kOk) << c.file;
      EXPECT_EQ(p.format().sample_rate, c.rate);
      EXPECT_EQ(p.format().channels, c.channels);
      p.SetWindow(c.start_us, c.stop_us);
      Collect out(c.channels);
      AudioPipeline::PumpResult r;
      while ((r = p.Pump(&out, std::chrono::milliseconds(budget_ms))) == AudioPipeline::PumpResult::kMore) {
      }
      ASSERT_EQ(r, AudioPipeline::PumpResult::kDone) << c.file;
      ASSERT_EQ(static_cast<std::int64_t>(out.frames()), c.count) << c.file << " " << c.start_us;
      EXPECT_EQ(p.delivered_frames(), c.count);
      // Every 97th frame is checked against the ramp value of its source position, on every
      // channel.
      for (std::int64_t i = 0; i < c.count; i += 97) {
        ASSERT_EQ(out.got[i * c.channels], Ramp(c.first + i)) << c.file << " frame " << i;
        if (c.channels == 2) {
          ASSERT_EQ(out.got[i * 2 + 1], -Ramp(c.first + i));
        }
      }
    }
  }
}

TEST_F(AudioPipelineTest, FixedOutputFormatAndLength) {
  Collect mono(1);
  ASSERT_EQ(DecodeAudio(File("stereo44k.wav"), DecodeOptions{11025, 1}, 0, 2000000, &mono), DecodeStatus::kOk);
  // Two seconds at 11025 Hz is 22050 frames, and the count may be off by up to 32.
  EXPECT_NEAR(static_cast<double>(mono.frames()), 2 * 11025, 32);

  AudioPipeline six;
  ASSERT_EQ(six.Open(File("six.wav")), DecodeStatus::kOk);
  EXPECT_EQ(six.format().channels, 2) << "more than two channels are mixed down";
  Collect stereo(2);
  while (six.Pump(&stereo, std::chrono::seconds(1)) == AudioPipeline::PumpResult::kMore) {
  }
  EXPECT_EQ(stereo.frames(), 44100u);
}

TEST_F(AudioPipelineTest, WindowBeyondTheEndDeliversNothingAndSaysSo) {
  AudioPipeline p;
  ASSERT_EQ(p.Open(File("mono8k.wav")), DecodeStatus::kOk);
  EXPECT_NEAR(static_cast<double>(p.duration_us()), 4e6, 1e4);
  // The window lies past the 4 s source: nothing falls inside it, the decoder runs dry, and the
  // result is kDone, not a failure.
  p.SetWindow(10000000, 12000000);
  Collect out(1);
  EXPECT_EQ(p.Pump(&out, std::chrono::seconds(5)), AudioPipeline::PumpResult::kDone);
  EXPECT_EQ(out.frames(), 0u);
  EXPECT_TRUE(p.reached_end());
}

TEST_F(AudioPipelineTest, ConsumerCanStopTheDelivery) {
  AudioPipeline p;
  ASSERT_EQ(p.Open(File("stereo44k.wav")), DecodeStatus::kOk);
  Collect out(2, 1);
  EXPECT_EQ(p.Pump(&out, std::chrono::seconds(5)), AudioPipeline::PumpResult::kDone);
  // The refusal ends the delivery after one chunk, before the source's end, so reached_end stays
  // false.
  EXPECT_EQ(out.calls, 1);
  EXPECT_FALSE(p.reached_end());
}

TEST_F(AudioPipelineTest, FilesWithoutUsableAudioAreRefused) {
  struct Case {
    std::string file;
    DecodeStatus expected;
  };
  // A missing file and a text file fail at opening; a video-only file opens but has no audio
  // stream.
  for (const Case& c : {Case{File("missing.wav"), DecodeStatus::kOpenFailed},
                        Case{File("text.mp3"), DecodeStatus::kOpenFailed},
                        Case{File("video_only.mp4"), DecodeStatus::kNoAudio}}) {
    AudioPipeline p;
    EXPECT_EQ(p.Open(c.file), c.expected) << c.file;
    Collect out(2);
    EXPECT_EQ(DecodeAudio(c.file, {}, 0, -1, &out), c.expected);
    EXPECT_EQ(out.frames(), 0u);
  }
}

}  // namespace
}  // namespace zv
