// Files of CMp3Writer as independent tools see them: mp3val finds them sound,
// and ffprobe reads a VBR file's length from its information tag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/test_support.h"
#include "writers/mp3_frames_for_test.h"
#include "writers/mp3_writer.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& cmd, const fs::path& dir) {
  const fs::path out = dir / "capture.txt";
  std::system((cmd + " > '" + out.string() + "' 2>&1").c_str());
  return testing::ReadFileBytes(out.string());
}

TEST(CMp3WriterFiles, AreSoundForMp3valAndFfprobe) {
  testing::TempDir temp;
  const fs::path dir = temp.path();
  struct Case {
    const char* name;
    Mp3Settings settings;
    const char* kind;  // as mp3val names it
  };
  for (const Case& c : {Case{"cbr.mp3", {44100, 0, 5, MP3_MODE_CBR, MPEG_VERSION_1, 64, 0}, "CBR"},
                        Case{"vbr.mp3", {44100, 0, 5, MP3_MODE_VBR, MPEG_VERSION_1, 32, 256}, "Xing header"},
                        Case{"abr.mp3", {44100, 0, 5, MP3_MODE_ABR, MPEG_VERSION_1, 96, 0}, "Xing header"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    CMp3Writer w;
    w.SetOptionBinary(MP3_OPT_SETTINGS, const_cast<Mp3Settings*>(&c.settings), sizeof c.settings);
    w.SetOutputFileName(path.c_str());
    AM_MEDIA_TYPE mt;
    ASSERT_TRUE(MakePcmMediaType(&mt, 44100, 2));
    ASSERT_EQ(w.Start(&mt), WRITER_S_OK);
    FreeMediaType(&mt);
    // A quiet start and a loud rest: a VBR length guessed from the first
    // frame instead of read from the tag would be far off.
    auto pcm = testing::SinePcm(3 * 44100, 2, 44100);
    for (std::size_t i = 0; i < 44100 * 2; ++i) pcm[i] /= 64;
    ASSERT_EQ(w.Write(reinterpret_cast<unsigned char*>(pcm.data()), static_cast<unsigned>(pcm.size() * 2), 0),
              WRITER_S_OK);
    ASSERT_EQ(w.End(), WRITER_S_OK);

    const std::string val = Capture("mp3val '" + path + "'", dir);
    EXPECT_EQ(val.find("WARNING"), std::string::npos) << val;
    EXPECT_EQ(val.find("ERROR"), std::string::npos) << val;
    EXPECT_NE(val.find(c.kind), std::string::npos) << val;
    const std::string duration =
        Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'", dir);
    EXPECT_NEAR(std::atof(duration.c_str()), 3.0, c.settings.nMode == MP3_MODE_CBR ? 0.1 : 0.05) << duration;
  }
}

}  // namespace
}  // namespace zv
