/*
 * Tests the encoder only through its public calls. Helpers fill BE_CONFIG records for CBR and VBR,
 * and EncodeAll drives one stream through chunked encoding and the flush. The tests check that bad
 * configurations, unknown handles and oversized chunks are refused, and that CBR output parses
 * into frames with the requested version, bitrate, rate and channels and carries no tag. They also
 * check that the VBR information tag replaces only the first frame, after an optional ID3v2
 * prefix, and that a non-MP3 file is never overwritten.
 */
#include "writers/be_encoder/be_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/test_support.h"
#include "writers/mp3_frames_for_test.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::ParseMp3Frames;
using testing::ReadFileBytes;
using testing::SinePcm;

BE_CONFIG CbrConfig(std::uint32_t in_rate, std::uint32_t out_rate, std::int32_t mode, std::uint32_t kbps) {
  // Value-initialized, so VBR, CRC, emphasis and the header flag all start off.
  BE_CONFIG c{};
  c.dwConfig = BE_CONFIG_LAME;
  c.format.LHV1.dwStructVersion = 1;
  c.format.LHV1.dwStructSize = sizeof(BE_CONFIG);
  c.format.LHV1.dwSampleRate = in_rate;
  c.format.LHV1.dwReSampleRate = out_rate;
  c.format.LHV1.nMode = mode;
  c.format.LHV1.dwBitrate = kbps;
  c.format.LHV1.nPreset = LQP_CBR;
  c.format.LHV1.dwMpegVersion = MPEG1;
  c.format.LHV1.nQuality = 5;
  return c;
}

BE_CONFIG VbrConfig(std::uint32_t rate) {
  // The 32 kbit/s from CbrConfig becomes the VBR minimum. dwVbrAbr_bps stays 0, so the stream is
  // plain VBR rather than ABR.
  BE_CONFIG c = CbrConfig(rate, rate, BE_MP3_MODE_JSTEREO, 32);
  c.format.LHV1.nPreset = LQP_R3MIX;
  c.format.LHV1.bEnableVBR = 1;
  c.format.LHV1.bWriteVBRHeader = 1;
  c.format.LHV1.nVBRQuality = 5;
  return c;
}


// Encodes `seconds` of PCM through a stream and returns every byte it gave.
std::string EncodeAll(HBE_STREAM h, std::uint32_t samples, std::uint32_t bufsize, int channels, int rate,
                      double seconds) {
  auto pcm = SinePcm(static_cast<int>(rate * seconds), channels, rate);
  std::vector<std::uint8_t> out(bufsize);
  std::string mp3;
  for (std::size_t at = 0; at < pcm.size();) {
    // Each call gets at most samples*channels values; the last chunk may be shorter.
    std::uint32_t n = std::min<std::uint32_t>(samples * channels, static_cast<std::uint32_t>(pcm.size() - at));
    std::uint32_t got = 0;
    EXPECT_EQ(beEncodeChunk(h, n, pcm.data() + at, out.data(), &got), BE_ERR_SUCCESSFUL);
    mp3.append(reinterpret_cast<char*>(out.data()), got);
    at += n;
  }
  // The flush buffer has the size the header requires. The stream is left open, so the caller's
  // close moves the tag into the thread slot.
  std::vector<std::uint8_t> rest(BE_DEINIT_BUFFER_SIZE);
  std::uint32_t got = 0;
  EXPECT_EQ(beDeinitStream(h, rest.data(), &got), BE_ERR_SUCCESSFUL);
  mp3.append(reinterpret_cast<char*>(rest.data()), got);
  return mp3;
}

TEST(BeEncoder, RefusesBadConfigurations) {
  struct Case {
    const char* what;
    BE_CONFIG config;
    BE_ERR expected;
  };
  BE_CONFIG not_lame = CbrConfig(44100, 44100, BE_MP3_MODE_JSTEREO, 64);
  // A dwConfig of 1 is not BE_CONFIG_LAME.
  not_lame.dwConfig = 1;
  BE_CONFIG old_struct = not_lame;
  old_struct.dwConfig = BE_CONFIG_LAME;
  // A dwStructSize of 16 is smaller than sizeof(BE_CONFIG).
  old_struct.format.LHV1.dwStructSize = 16;
  BE_CONFIG bad_vbr_quality = VbrConfig(44100);
  // A VBR quality of 12 is outside 0 to 9 and is refused in Configure.
  bad_vbr_quality.format.LHV1.nVBRQuality = 12;
  const Case cases[] = {
      {"not a LAME record", not_lame, BE_ERR_INVALID_FORMAT},
      {"record too small", old_struct, BE_ERR_INVALID_FORMAT},
      {"no input rate", CbrConfig(0, 44100, BE_MP3_MODE_JSTEREO, 64), BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"output rate no MPEG version has", CbrConfig(44100, 44000, BE_MP3_MODE_JSTEREO, 64),
       BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"VBR quality out of range", bad_vbr_quality, BE_ERR_INVALID_FORMAT_PARAMETERS},
  };
  for (const Case& c : cases) {
    std::uint32_t samples = 0, size = 0;
    HBE_STREAM h = 0;
    EXPECT_EQ(beInitStream(&c.config, &samples, &size, &h), c.expected) << c.what;
    // h started at 0 and must stay 0, because a failed init never writes the handle.
    EXPECT_EQ(h, 0u) << c.what;
  }
}

TEST(BeEncoder, UnknownStreamsAndOversizedChunksAreRefused) {
  std::uint8_t out[BE_DEINIT_BUFFER_SIZE];
  std::uint32_t got = 0;
  std::int16_t pcm[4] = {};
  // Handle 0 is never issued, and 12345 was never opened.
  EXPECT_EQ(beEncodeChunk(0, 4, pcm, out, &got), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(beDeinitStream(12345, out, &got), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(beCloseStream(0), BE_ERR_INVALID_HANDLE);

  BE_CONFIG c = CbrConfig(44100, 44100, BE_MP3_MODE_MONO, 64);
  std::uint32_t samples = 0, size = 0;
  HBE_STREAM h = 0;
  ASSERT_EQ(beInitStream(&c, &samples, &size, &h), BE_ERR_SUCCESSFUL);
  // One sample more than a mono stream takes in a single call.
  std::vector<std::int16_t> big(samples + 1);
  std::vector<std::uint8_t> buf(size);
  EXPECT_EQ(beEncodeChunk(h, samples + 1, big.data(), buf.data(), &got), BE_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(beCloseStream(h), BE_ERR_SUCCESSFUL);
  // The first close removed the handle, so closing it again fails.
  EXPECT_EQ(beCloseStream(h), BE_ERR_INVALID_HANDLE);
}

TEST(BeEncoder, CbrStreamHasTheRequestedFramesAndNoInformationTag) {
  struct Case {
    std::uint32_t in_rate, out_rate;
    std::int32_t mode;
    int channels, version, expected_rate;
  };
  // The second case resamples 48000 Hz mono down to 44100; the third, at 22050 Hz, gives MPEG-2
  // frames of 576 samples.
  for (const Case& c : {Case{44100, 44100, BE_MP3_MODE_JSTEREO, 2, 1, 44100},
                        Case{48000, 44100, BE_MP3_MODE_MONO, 1, 1, 44100},
                        Case{22050, 22050, BE_MP3_MODE_JSTEREO, 2, 2, 22050}}) {
    BE_CONFIG cfg = CbrConfig(c.in_rate, c.out_rate, c.mode, 64);
    std::uint32_t samples = 0, size = 0;
    HBE_STREAM h = 0;
    ASSERT_EQ(beInitStream(&cfg, &samples, &size, &h), BE_ERR_SUCCESSFUL);
    std::string mp3 = EncodeAll(h, samples, size, c.channels, static_cast<int>(c.in_rate), 2.0);
    ASSERT_EQ(beCloseStream(h), BE_ERR_SUCCESSFUL);

    auto frames = ParseMp3Frames(mp3, 0, mp3.size());
    ASSERT_FALSE(frames.empty());
    // The last frame ends exactly at the end of the output, so no stray bytes are left.
    EXPECT_EQ(frames.back().offset + frames.back().size, mp3.size()) << "every byte belongs to a frame";
    for (const auto& f : frames) {
      EXPECT_EQ(f.version, c.version);
      EXPECT_EQ(f.kbps, 64);
      EXPECT_EQ(f.sample_rate, c.expected_rate);
      EXPECT_EQ(f.channels, c.channels);
    }
    // Two seconds of audio, plus the encoder's delay and padding.
    const double seconds = frames.size() * (c.version == 1 ? 1152.0 : 576.0) / c.expected_rate;
    // At 44100 Hz, 2 s takes at least 77 frames of 1152 samples, and 2.2 s allows up to 84 frames
    // for delay and padding.
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 2.2);
    // CbrConfig leaves bWriteVBRHeader at 0, so neither tag name may appear.
    EXPECT_EQ(mp3.find("Xing"), std::string::npos);
    EXPECT_EQ(mp3.find("Info"), std::string::npos);
  }
}

TEST(BeEncoder, VbrInformationTagGoesOverThePlaceholderFrame) {
  testing::TempDir dir;
  // The header's size bytes 00 00 00 04 cover the four "x" bytes, so the placeholder frame starts
  // at offset 14.
  const std::string id3v2("ID3\x03\x00\x00\x00\x00\x00\x04xxxx", 14);
  for (const std::string& prefix : {std::string(), id3v2}) {
    BE_CONFIG cfg = VbrConfig(44100);
    std::uint32_t samples = 0, size = 0;
    HBE_STREAM h = 0;
    ASSERT_EQ(beInitStream(&cfg, &samples, &size, &h), BE_ERR_SUCCESSFUL);
    std::string mp3 = EncodeAll(h, samples, size, 2, 44100, 3.0);
    ASSERT_EQ(beCloseStream(h), BE_ERR_SUCCESSFUL);
    ASSERT_EQ(mp3.find("Xing"), std::string::npos) << "the tag is known only after the flush";

    const std::string path = dir / "vbr.mp3";
    std::ofstream(path, std::ios::binary) << prefix << mp3;
    ASSERT_EQ(beWriteInfoTag(0, path.c_str()), BE_ERR_SUCCESSFUL);
    std::string done = ReadFileBytes(path);
    // The file keeps its length, because the tag is written in place over the placeholder frame.
    ASSERT_EQ(done.size(), prefix.size() + mp3.size());
    EXPECT_EQ(done.compare(0, prefix.size(), prefix), 0);
    auto frames = ParseMp3Frames(done, prefix.size(), done.size());
    ASSERT_GT(frames.size(), 2u);
    const std::string first = done.substr(frames[0].offset, frames[0].size);
    EXPECT_NE(first.find("Xing"), std::string::npos);
    EXPECT_NE(first.find("LAME"), std::string::npos);
    // Everything from the second frame to the end of the file must equal the encoder's original
    // bytes.
    EXPECT_EQ(done.compare(frames[1].offset, std::string::npos, mp3, frames[1].offset - prefix.size()), 0)
        << "only the first frame changes";
    EXPECT_EQ(beWriteInfoTag(0, path.c_str()), BE_ERR_SUCCESSFUL) << "nothing left to write is no failure";
  }
}

TEST(BeEncoder, InformationTagIsNotWrittenOverSomethingElse) {
  testing::TempDir dir;
  BE_CONFIG cfg = VbrConfig(44100);
  std::uint32_t samples = 0, size = 0;
  HBE_STREAM h = 0;
  ASSERT_EQ(beInitStream(&cfg, &samples, &size, &h), BE_ERR_SUCCESSFUL);
  EncodeAll(h, samples, size, 2, 44100, 1.0);
  ASSERT_EQ(beCloseStream(h), BE_ERR_SUCCESSFUL);
  const std::string path = dir / "text.txt";
  std::ofstream(path) << "not an mp3 file at all";
  // Without "ID3" the offset is 0, and those bytes carry no sync word, so nothing is written. The
  // thread's tag is taken and dropped anyway.
  EXPECT_EQ(beWriteInfoTag(0, path.c_str()), BE_ERR_FILE_IO);
  EXPECT_EQ(ReadFileBytes(path), "not an mp3 file at all");
}

}  // namespace
}  // namespace zv
