/*
 * Unit tests of CMp3Writer covering rate selection, option round trips, media-type checks, cleanup
 * after a refused Start, encoded output checked frame by frame, a full-disk device, and calls
 * outside Start and End. Encoded files are verified with ParseMp3Frames, which walks frame headers
 * up to the trailing 128-byte ID3v1 tag, so the checks need no decoder. Files go into a TempDir,
 * apart from the /dev/full case.
 */
#include "writers/mp3_writer.h"

#include <gtest/gtest.h>

#include <cstring>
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

// Exposes the protected SelSampleRate so that the rate table can be tested directly.
class TestMp3Writer : public CMp3Writer {
 public:
  using CMp3Writer::SelSampleRate;
};


Mp3Settings Settings(std::int32_t mode, std::int32_t rate = 44100, std::int32_t kbps = 64,
                     std::int32_t version = MPEG_VERSION_1) {
  // Fields in Mp3Settings order: rate, reserved 0, quality 5, mode, version, bitrate and a maximum
  // bitrate of 0.
  return Mp3Settings{rate, 0, 5, mode, version, kbps, 0};
}

// Owns a PCM media type for one test scope and frees its format block when the scope ends.
struct PcmType {
  AM_MEDIA_TYPE mt;
  PcmType(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits = 16) {
    EXPECT_TRUE(MakePcmMediaType(&mt, rate, channels, bits));
  }
  ~PcmType() { FreeMediaType(&mt); }
};

TEST(CMp3Writer, SelSampleRatePicksTheNextRateOfTheVersion) {
  struct Case {
    _MPEG_VERSION version;
    unsigned long in, out;
  };
  // Covers the bottom, exact and in-between values of each row, rates above a row, and two
  // versions outside the enum that must give 0.
  const Case cases[] = {
      {MPEG_VERSION_1, 8000, 32000},   {MPEG_VERSION_1, 32000, 32000}, {MPEG_VERSION_1, 32001, 44100},
      {MPEG_VERSION_1, 44100, 44100},  {MPEG_VERSION_1, 44101, 48000}, {MPEG_VERSION_1, 96000, 48000},
      {MPEG_VERSION_2, 44100, 24000},  {MPEG_VERSION_2, 16000, 16000}, {MPEG_VERSION_2, 22050, 22050},
      {MPEG_VERSION_2_5, 0, 8000},     {MPEG_VERSION_2_5, 11025, 11025}, {MPEG_VERSION_2_5, 12001, 12000},
      {static_cast<_MPEG_VERSION>(3), 44100, 0},
      {static_cast<_MPEG_VERSION>(-1), 44100, 0},
  };
  TestMp3Writer w;
  for (const Case& c : cases) EXPECT_EQ(w.SelSampleRate(c.version, c.in), c.out) << c.version << " " << c.in;
}

TEST(CMp3Writer, BinaryOptions) {
  CMp3Writer w;
  unsigned char tag[128];
  EXPECT_EQ(w.GetOptionBinary(MP3_OPT_ID3V1, nullptr), 128u);
  ASSERT_EQ(w.GetOptionBinary(MP3_OPT_ID3V1, tag), 128u);
  EXPECT_EQ(std::memcmp(tag, "TAG", 3), 0);
  // Bytes 3 to 126 hold 124 zeros by default, and the last byte holds genre 12.
  EXPECT_EQ(std::count(tag + 3, tag + 127, 0), 124);
  EXPECT_EQ(tag[127], 12);

  Mp3Settings in = Settings(MP3_MODE_ABR, 22050, 96, MPEG_VERSION_2), out{};
  w.SetOptionBinary(MP3_OPT_SETTINGS, &in, sizeof in);
  EXPECT_EQ(w.GetOptionBinary(MP3_OPT_SETTINGS, nullptr), 24u);
  ASSERT_EQ(w.GetOptionBinary(MP3_OPT_SETTINGS, &out), 24u);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

  // Too short a block is not read past its end.
  Mp3Settings other = Settings(MP3_MODE_CBR);
  // Eight bytes are fewer than the 24 of Mp3Settings, so the call is ignored and the ABR settings
  // remain.
  w.SetOptionBinary(MP3_OPT_SETTINGS, &other, 8);
  w.GetOptionBinary(MP3_OPT_SETTINGS, &out);
  EXPECT_EQ(out.nMode, MP3_MODE_ABR);

  CMp3Writer copy;
  // Assignment must carry the settings over to the copy.
  copy = w;
  copy.GetOptionBinary(MP3_OPT_SETTINGS, &out);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

  // Ids that neither this writer nor the base handles report size 0.
  EXPECT_EQ(w.GetOptionBinary(0x10001, tag), 0u);
  EXPECT_EQ(w.GetOptionBinary(0x30003, tag), 0u);
}

TEST(CMp3Writer, CheckMediaTypeTakesOnlyMonoOrStereo16Bit) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels, bits;
    bool accepted;
  };
  for (const Case& c : {Case{44100, 1, 16, true}, Case{22050, 2, 16, true}, Case{44100, 2, 8, false},
                        Case{44100, 6, 16, false}, Case{48000, 2, 24, false}, Case{0, 2, 16, false}}) {
    PcmType t(c.rate, c.channels, c.bits);
    CMp3Writer w;
    EXPECT_EQ(w.CheckMediaType(&t.mt), c.accepted) << c.rate << " " << c.channels << " " << c.bits;
  }
}

TEST(CMp3Writer, FailedStartLeavesNoFileAndKeepsAnExistingOne) {
  testing::TempDir dir;
  struct Case {
    const char* what;
    Mp3Settings settings;
    std::uint16_t bits, channels;
    const char* name;
    int expected;
  };
  // Each case fails before encoded data is written: mode, version and media-type checks run before
  // OpenFile, and the missing folder makes fopen fail.
  const Case cases[] = {
      {"unknown mode", Settings(3), 16, 2, "a.mp3", WRITER_E_ENCODERINIT},
      {"unknown MPEG version", Settings(MP3_MODE_CBR, 44100, 64, 3), 16, 2, "b.mp3", WRITER_E_ENCODERINIT},
      {"8-bit samples", Settings(MP3_MODE_CBR), 8, 2, "d.mp3", WRITER_E_MEDIATYPE},
      {"six channels", Settings(MP3_MODE_CBR), 16, 6, "e.mp3", WRITER_E_MEDIATYPE},
      {"missing folder", Settings(MP3_MODE_CBR), 16, 2, "nowhere/f.mp3", WRITER_E_OPENFILE},
  };
  for (const Case& c : cases) {
    for (bool existing : {false, true}) {
      const std::string path = dir / c.name;
      // When a file already exists, a refused Start must leave its contents intact; the
      // missing-folder case cannot have one.
      if (existing && c.expected != WRITER_E_OPENFILE) std::ofstream(path) << "keep me";
      PcmType t(44100, c.channels, c.bits);
      CMp3Writer w;
      Mp3Settings s = c.settings;
      w.SetOptionBinary(MP3_OPT_SETTINGS, &s, sizeof s);
      w.SetOutputFileName(path.c_str());
      EXPECT_EQ(w.Start(&t.mt), c.expected) << c.what;
      if (fs::exists(path)) {
        EXPECT_EQ(ReadFileBytes(path), "keep me") << c.what;
        fs::remove(path);
      }
      // End after a refused start must not succeed, nor create the file again.
      EXPECT_NE(w.End(), WRITER_S_OK) << c.what;
      EXPECT_FALSE(fs::exists(path)) << c.what;
    }
  }
}

struct EncodeCase {
  const char* what;
  Mp3Settings settings;
  std::uint32_t in_rate;
  std::uint16_t channels;
  int expected_rate;
  bool info_tag;
};

class CMp3WriterEncodes : public ::testing::TestWithParam<EncodeCase> {};

// Writes 2.5 s (plus an odd tail, so that End encodes a short last chunk) in
// pieces that do not line up with the encoder's chunks.
TEST_P(CMp3WriterEncodes, ACompleteFileOfFramesThenTheTag) {
  const EncodeCase& c = GetParam();
  testing::TempDir dir;
  const std::string path = dir / "out.mp3";
  PcmType t(c.in_rate, c.channels);
  CMp3Writer w;
  Mp3Settings s = c.settings;
  w.SetOptionBinary(MP3_OPT_SETTINGS, &s, sizeof s);
  unsigned char tag[128] = {'T', 'A', 'G', 'T', 'i', 't', 'l', 'e'};
  tag[127] = 7;
  w.SetOptionBinary(MP3_OPT_ID3V1, tag, sizeof tag);
  w.SetOutputFileName(path.c_str());
  ASSERT_EQ(w.Start(&t.mt), WRITER_S_OK);

  // 2.5 s of frames plus 37, e.g. 110250 + 37 = 110287 at 44100 Hz, so the last chunk is partial
  // and is encoded by End.
  const int frames = static_cast<int>(c.in_rate * 5 / 2) + 37;
  auto pcm = SinePcm(frames, c.channels, static_cast<int>(c.in_rate));
  auto* bytes = reinterpret_cast<unsigned char*>(pcm.data());
  const std::size_t total = pcm.size() * 2;
  for (std::size_t at = 0; at < total;) {
    // 3001 frames per write, 12004 bytes in stereo, so the write boundaries do not match the
    // encoder chunks.
    unsigned int n = static_cast<unsigned int>(std::min<std::size_t>(3001 * c.channels * 2, total - at));
    ASSERT_EQ(w.Write(bytes + at, n, 0), WRITER_S_OK);
    at += n;
  }
  ASSERT_EQ(w.End(), WRITER_S_OK);

  const std::string mp3 = ReadFileBytes(path);
  ASSERT_GT(mp3.size(), 128u);
  EXPECT_EQ(mp3.compare(mp3.size() - 128, 128, reinterpret_cast<char*>(tag), 128), 0);
  auto parsed = ParseMp3Frames(mp3, 0, mp3.size() - 128);
  ASSERT_FALSE(parsed.empty());
  // The frame walk must land exactly on the tag, so no stray bytes or cut frame sit between the
  // audio and the tag.
  EXPECT_EQ(parsed.back().offset + parsed.back().size, mp3.size() - 128) << "frames right up to the tag";
  for (const auto& f : parsed) {
    EXPECT_EQ(f.sample_rate, c.expected_rate);
    EXPECT_EQ(f.channels, c.channels);
    if (c.settings.nMode == MP3_MODE_CBR) {
      EXPECT_EQ(f.kbps, c.settings.nBitrate);
    }
  }
  // Each MPEG-1 layer III frame holds 1152 samples per channel, and every expected rate here is an
  // MPEG-1 rate.
  const double seconds = parsed.size() * 1152.0 / c.expected_rate;
  EXPECT_GE(seconds, static_cast<double>(frames) / c.in_rate) << "nothing of the input was dropped";
  // The encoded length may exceed the input by less than 0.2 s but must never fall short of it.
  EXPECT_LT(seconds, static_cast<double>(frames) / c.in_rate + 0.2);
  const std::string first = mp3.substr(parsed[0].offset, parsed[0].size);
  // VBR and ABR start with a Xing information frame and CBR does not; no file may contain an
  // "Info" header.
  EXPECT_EQ(first.find("Xing") != std::string::npos, c.info_tag);
  EXPECT_EQ(mp3.find("Info"), std::string::npos);
}

// 48000 Hz input with 44100 requested gives 44100; -1 or 0 with 22050 Hz input gives 32000, the
// lowest MPEG-1 rate at or above 22050.
INSTANTIATE_TEST_SUITE_P(
    Modes, CMp3WriterEncodes,
    ::testing::Values(EncodeCase{"CBR, 48 kHz stereo to 44.1 kHz", Settings(MP3_MODE_CBR), 48000, 2, 44100, false},
                      EncodeCase{"CBR, input rate", Settings(MP3_MODE_CBR, -1), 22050, 1, 32000, false},
                      EncodeCase{"CBR, rate 0", Settings(MP3_MODE_CBR, 0, 128), 22050, 2, 32000, false},
                      EncodeCase{"VBR", Settings(MP3_MODE_VBR, 44100, 32), 44100, 2, 44100, true},
                      EncodeCase{"ABR", Settings(MP3_MODE_ABR, 44100, 96), 44100, 1, 44100, true}));

TEST(CMp3Writer, FullDiskIsAFailureNotATruncatedSuccess) {
  // /dev/full accepts the open but fails every write, so stdio buffering may defer the error until
  // End.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PcmType t(44100, 2);
  CMp3Writer w;
  Mp3Settings s = Settings(MP3_MODE_CBR);
  w.SetOptionBinary(MP3_OPT_SETTINGS, &s, sizeof s);
  w.SetOutputFileName("/dev/full");
  ASSERT_EQ(w.Start(&t.mt), WRITER_S_OK);
  auto pcm = SinePcm(44100 * 3, 2, 44100);
  int write_result = w.Write(reinterpret_cast<unsigned char*>(pcm.data()), static_cast<unsigned>(pcm.size() * 2), 0);
  // Write may succeed while the bytes are still buffered, or fail once a flush reaches the device.
  EXPECT_TRUE(write_result == WRITER_S_OK || write_result == WRITER_E_WRITEFILE);
  // End must report the failure, and since the path is not a regular file the device node stays.
  EXPECT_EQ(w.End(), WRITER_E_WRITEFILE);
  EXPECT_TRUE(fs::exists("/dev/full")) << "a device is never deleted";
}

TEST(CMp3Writer, WritingWithoutAStartedStreamFails) {
  testing::TempDir dir;
  CMp3Writer w;
  unsigned char pcm[64] = {};
  // Before Start there is no stream, so non-empty data is refused.
  EXPECT_EQ(w.Write(pcm, sizeof pcm, 0), WRITER_E_NOTSTARTED);
  EXPECT_NE(w.End(), WRITER_S_OK);

  PcmType t(44100, 1);
  Mp3Settings s = Settings(MP3_MODE_CBR);
  w.SetOptionBinary(MP3_OPT_SETTINGS, &s, sizeof s);
  const std::string path = dir / "short.mp3";
  w.SetOutputFileName(path.c_str());
  ASSERT_EQ(w.Start(&t.mt), WRITER_S_OK);
  // Start followed at once by End still appends the tag, so the file is not empty and is kept.
  ASSERT_EQ(w.End(), WRITER_S_OK);
  // After End the stream is closed, so Write and a second End fail without touching the finished
  // file.
  EXPECT_EQ(w.Write(pcm, sizeof pcm, 0), WRITER_E_NOTSTARTED);
  EXPECT_NE(w.End(), WRITER_S_OK);
  const std::string mp3 = ReadFileBytes(path);
  ASSERT_GE(mp3.size(), 128u) << "an empty stream still gives a file with its tag";
  EXPECT_EQ(mp3.compare(mp3.size() - 128, 3, "TAG"), 0);
}

}  // namespace
}  // namespace zv
