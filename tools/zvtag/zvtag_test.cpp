/*
 * Tests zvtag's commands by calling RunZvtag in process with captured output streams. Each test
 * works on a song file built afresh from a JSON recipe holding a version 1 and a version 2 tag.
 * One test instead runs the built program, found through ZV_BIN_DIR, to check its real exit
 * status.
 */
#include "tools/zvtag/zvtag_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/test_support.h"
#include "tags/testing/tag_test_util.h"

namespace zv {
namespace {

using nlohmann::json;

// The exit code of one run and everything it wrote to each stream.
struct Outcome {
  int code;
  std::string out, err;
};

Outcome Zvtag(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunZvtag(args, out, err);
  return {code, out.str(), err.str()};
}

class ZvtagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "song.mp3";
    // The comment holds a line feed to exercise escaping, and the title a '%' to show it is
    // printed as text and not used as a format. Date, track and genre are present so that the
    // write test can see them cleared.
    const json recipe = {
        {"v1", {{"title", "v1 title"}}},
        {"v2", {{"frames", {{"TIT2", "Old 100%"}, {"TPE1", "周杰伦"}, {"TALB", "Album"},
                            {"COMM", "line one\nline two"}, {"TDRC", "2003"},
                            {"TRCK", "4/10"}, {"TCON", "Pop"}}}}},
    };
    ASSERT_TRUE(testing::MakeSong(path_, recipe));
  }
  testing::TempDir dir_;
  std::string path_;
};

TEST_F(ZvtagTest, ReadPrintsKindTagKindsAndTheSevenFields) {
  const Outcome r = Zvtag({"read", path_});
  EXPECT_EQ(r.code, 0);
  // The line feed in the comment comes back as a backslash and an n.
  EXPECT_EQ(r.out,
            "kind=1\n"
            "tagkinds=0x3\n"
            "title=Old 100%\n"
            "artist=周杰伦\n"
            "album=Album\n"
            "comment=line one\\nline two\n"
            "date=2003\n"
            "track=4/10\n"
            "genre=Pop\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ZvtagTest, WriteKeepsFieldsLeftOutAndClearsDateTrackGenre) {
  // The comment is given as empty, so its frame disappears along with date, track and genre.
  // Artist and album are left out and keep their values.
  const Outcome w = Zvtag({"write", path_, "--title", "晴天 %s", "--comment", ""});
  ASSERT_EQ(w.code, 0) << w.err;
  json frames = testing::ProbeTags(path_)["v2"]["frames"];
  EXPECT_EQ(frames["TIT2"]["text"][0], "晴天 %s");
  EXPECT_EQ(frames["TPE1"]["text"][0], "周杰伦");
  EXPECT_EQ(frames["TALB"]["text"][0], "Album");
  for (const char* gone : {"COMM", "TDRC", "TRCK", "TCON"}) EXPECT_FALSE(frames.contains(gone)) << gone;
  // Reading back shows every cleared field as an empty value.
  EXPECT_EQ(Zvtag({"read", path_}).out,
            "kind=1\ntagkinds=0x3\ntitle=晴天 %s\nartist=周杰伦\nalbum=Album\n"
            "comment=\ndate=\ntrack=\ngenre=\n");
}

TEST_F(ZvtagTest, FailuresAndUsage) {
  // A zero-byte file cannot be loaded, by read or by write.
  const std::string empty = dir_ / "empty.mp3";
  testing::WriteFile(empty, "");
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"read", empty}, 13},
      {{"write", empty, "--title", "x"}, 251},  // -5: cannot be loaded
      {{"read", dir_ / "missing.mp3"}, 2},
      {{"write", dir_ / "missing.mp3"}, 251},
      {{}, kZvtagUsage},
      {{"read"}, kZvtagUsage},
      {{"frob", path_}, kZvtagUsage},
      {{"write", path_, "--title"}, kZvtagUsage},
      {{"write", path_, "--year", "2000"}, kZvtagUsage},
  };
  // Every failure must explain itself on the error stream and print nothing on the output stream.
  for (const auto& c : cases) {
    const Outcome r = Zvtag(c.args);
    EXPECT_EQ(r.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }
  // A failed write must leave the file untouched.
  EXPECT_EQ(testing::ReadFile(empty), "");
}

// Checks that the wrapped write result survives as the real process exit status, which the
// in-process tests cannot show.
TEST_F(ZvtagTest, ProgramExitsWithTheWriteResult) {
  const char* bin = std::getenv("ZV_BIN_DIR");
  // The test needs ZV_BIN_DIR to name the directory that holds the built programs.
  ASSERT_NE(bin, nullptr);
  const std::string zvtag = std::string(bin) + "/zvtag";
  EXPECT_EQ(testing::RunProgram({zvtag, "write", path_, "--artist", "A"}), 0);
  EXPECT_EQ(testing::ProbeTags(path_)["v2"]["frames"]["TPE1"]["text"][0], "A");
  const std::string empty = dir_ / "empty.mp3";
  testing::WriteFile(empty, "");
  EXPECT_EQ(testing::RunProgram({zvtag, "write", empty, "--artist", "A"}), 251);
}

}  // namespace
}  // namespace zv
