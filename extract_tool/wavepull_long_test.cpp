#include <gtest/gtest.h>

#include "extract_tool/wavepull_test_support.h"

namespace zv {
namespace {

// Five-minute sources of the two kinds users have most, and a film with an
// audio track.
TEST(WavepullLong, ClipsOfLongSources) {
  const testing::SourceSpec sources[] = {
      {"long44k.mp3", 300, 44100, 2, 35, 42, "-c:a libmp3lame -b:a 128k"},
      {"long48k.wma", 300, 48000, 2, 35, 42, "-c:a wmav2 -b:a 128k"},
      {"film48k.mp4", 90, 48000, 2, 35, 42, "-c:a aac -b:a 128k"},
  };
  testing::TempDir dir;
  for (const auto& s : sources) {
    const std::string clip = dir / (s.name + ".clip.mp3");
    auto r = testing::RunWavepull({testing::Source(s), clip}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << s.name << "\n" << r.output;
    testing::ExpectClip(clip, 7.0, s.channels, dir.path());
  }
}

}  // namespace
}  // namespace zv
