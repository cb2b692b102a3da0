/*
 * Tests GrabberCallback end to end: a started CMp3Writer on a temporary file or on /dev/full is
 * given to a callback, audio is pushed through a SampleGrabber or straight into BufferCB, and
 * dropping the last reference must finish the file and leave the outcome in status.
 */
#include "extract_tool/grabber_callback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/test_support.h"
#include "writers/mp3_frames_for_test.h"

namespace zv {
namespace {

// Builds a writer already started for 16-bit PCM at 44100 Hz with the given channels; the caller
// passes ownership to a callback.
CMp3Writer* StartedWriter(const std::string& path, std::uint16_t channels) {
  auto* w = new CMp3Writer;
  Mp3Settings s{44100, 0, 5, MP3_MODE_CBR, MPEG_VERSION_1, 64, 0};
  w->SetOptionBinary(MP3_OPT_SETTINGS, &s, sizeof s);
  w->SetOutputFileName(path.c_str());
  AM_MEDIA_TYPE mt;
  EXPECT_TRUE(MakePcmMediaType(&mt, 44100, channels));
  EXPECT_EQ(w->Start(&mt), WRITER_S_OK);
  FreeMediaType(&mt);
  return w;
}

// The grabber feeds the callback's writer; letting go of the callback at the
// grabber (its last reference) finishes the file.
TEST(GrabberCallback, GrabbedAudioBecomesAFinishedFileOnTheLastRelease) {
  testing::TempDir dir;
  const std::string path = dir / "clip.mp3";
  int status = WRITER_S_OK;
  auto* callback = new GrabberCallback(StartedWriter(path, 2), &status);
  ComPtr<IUnknown> unknown;
  // Only IID_ISampleGrabberCB is answered, not even IUnknown.
  EXPECT_EQ(callback->QueryInterface(IID_IUnknown, unknown.PutVoid()), E_NOINTERFACE);
  ComPtr<ISampleGrabberCB> cb;
  ASSERT_EQ(callback->QueryInterface(IID_ISampleGrabberCB, cb.PutVoid()), S_OK);

  SampleGrabber grabber(PcmFormat{44100, 2});
  EXPECT_EQ(grabber.SetCallback(cb.Get(), SampleGrabber::kBufferCallback), E_UNEXPECTED)
      << "buffer callbacks need buffered samples";
  ASSERT_EQ(grabber.SetBufferSamples(true), S_OK);
  ASSERT_EQ(grabber.SetCallback(cb.Get(), SampleGrabber::kBufferCallback), S_OK);
  // From here the grabber holds the only reference, so clearing its callback below is the last
  // Release.
  cb.Reset();

  auto pcm = testing::SinePcm(44100, 2, 44100);
  // Ten pieces of 4410 frames, a tenth of a second each; the last starts at 0.9 s, the time the
  // callback keeps.
  for (std::size_t at = 0; at < 44100; at += 4410) grabber.Consume(pcm.data() + at * 2, 4410);
  EXPECT_DOUBLE_EQ(callback->last_sample_time(), 0.9);

  // Clearing the callback releases it, which ends the writer and finishes the file before it is
  // read.
  grabber.SetCallback(nullptr, SampleGrabber::kBufferCallback);
  EXPECT_EQ(status, WRITER_S_OK);
  const std::string mp3 = testing::ReadFileBytes(path);
  ASSERT_GT(mp3.size(), 128u);
  // The file's last 128 bytes must begin with "TAG", an ID3v1 tag written at End.
  EXPECT_EQ(mp3.compare(mp3.size() - 128, 3, "TAG"), 0);
  auto frames = testing::ParseMp3Frames(mp3, 0, mp3.size() - 128);
  // Each MPEG-1 Layer III frame holds 1152 samples, so one second at 44100 Hz is about 38 frames.
  EXPECT_NEAR(frames.size() * 1152.0 / 44100, 1.0, 0.1);
}

TEST(GrabberCallback, WriterFailuresAreKeptNotLost) {
  // /dev/full opens but fails every write, so the writer's write error must reach status.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  int status = WRITER_S_OK;
  auto* callback = new GrabberCallback(StartedWriter("/dev/full", 1), &status);
  ComPtr<ISampleGrabberCB> cb;
  ASSERT_EQ(callback->QueryInterface(IID_ISampleGrabberCB, cb.PutVoid()), S_OK);
  auto pcm = testing::SinePcm(44100 * 2, 1, 44100);
  // Two seconds of mono, 2 bytes per sample; BufferCB still answers S_OK and keeps the failure.
  EXPECT_EQ(cb->BufferCB(0, reinterpret_cast<unsigned char*>(pcm.data()), static_cast<long>(pcm.size() * 2)), S_OK);
  cb.Reset();
  EXPECT_EQ(status, WRITER_E_WRITEFILE);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace zv
