/*
 * Tests the parameter parser against real temporary folders: mixed file and folder items,
 * malformed parameters, the Show form, the task limit and overlong paths.
 */
#include "service/agent/request_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/test_support.h"

namespace zv {
namespace {

// Compares paths as a set, so the checks do not depend on the order in which files are found.
std::set<std::string> Paths(const ParsedRequest& r) {
  std::set<std::string> s;
  for (const auto& t : r.tasks) s.insert(t.path);
  return s;
}

class RequestParserTest : public ::testing::Test {
 protected:
  // Creates parent folders as needed and writes an empty file.
  void Touch(const std::string& rel) {
    std::filesystem::create_directories(std::filesystem::path(dir_ / rel).parent_path());
    testing::WriteFile(dir_ / rel, "");
  }
  testing::TempDir dir_;
};

TEST_F(RequestParserTest, ExpandsFilesAndFoldersOfAMixedParameter) {
  Touch("a.mp3");
  Touch("b.ogg");
  Touch("music/x.MP3");
  Touch("music/sub/.y.wma");
  Touch("music/sub/z.txt");
  // There are four items: a song file, an .ogg file, a missing file and a folder. Only a.mp3 and
  // the folder's two song files survive, including .y.wma in a subfolder, because b.ogg and z.txt
  // fail the suffix rule.
  std::string p = "ZorvanMenu>Recognise>4|" + (dir_ / "a.mp3") + "|" + (dir_ / "b.ogg") + "|" +
                  (dir_ / "missing.mp3") + "|" + (dir_ / "music") + "|";
  ParsedRequest r = ParseRecognizeParam(p, 50);
  EXPECT_EQ(r.source, "ZorvanMenu");
  EXPECT_EQ(r.command, "Recognise");
  EXPECT_FALSE(r.over_limit);
  EXPECT_EQ(Paths(r), (std::set<std::string>{dir_ / "a.mp3", dir_ / "music/x.MP3", dir_ / "music/sub/.y.wma"}));
  for (const auto& t : r.tasks) {
    EXPECT_STREQ(t.command, "Recognise");
    EXPECT_STREQ(t.source, "ZorvanMenu");
  }
}

TEST_F(RequestParserTest, MalformedParametersKeepWhatWasFoundBefore) {
  Touch("a.mp3");
  // Without two '>' and a '|' after the count, nothing is found. With a count of 2, the first item
  // is kept and then the second, lacking its '|', ends parsing. A count of 0 reads no items at
  // all.
  struct Case {
    std::string param;
    std::size_t tasks;
  } cases[] = {
      {"ZorvanUI", 0},
      {"ZorvanUI>Recognise", 0},
      {"ZorvanUI>Recognise>1", 0},
      {"ZorvanUI>Recognise>2|" + (dir_ / "a.mp3") + "|" + (dir_ / "a.mp3"), 1},  // second item unterminated
      {"ZorvanUI>Recognise>0|" + (dir_ / "a.mp3") + "|", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRecognizeParam(c.param, 50).tasks.size(), c.tasks) << c.param;
}

TEST_F(RequestParserTest, ShowNeedsNothingAfterTheCommand) {
  ParsedRequest r = ParseRecognizeParam("ZorvanHook>Show>", 50);
  ASSERT_EQ(r.tasks.size(), 1u);
  EXPECT_STREQ(r.tasks[0].path, "");
  EXPECT_STREQ(r.tasks[0].command, "Show");
  EXPECT_STREQ(r.tasks[0].source, "ZorvanHook");
}

// With a limit of 50, exactly 50 files fit without over_limit. With 80 files, the walk stops at
// the 51st.
TEST_F(RequestParserTest, StopsScanningOnceOverTheLimit) {
  for (int i = 0; i < 50; ++i) Touch("d/" + std::to_string(i) + ".mp3");
  std::string p = "ZorvanUI>Recognise>1|" + (dir_ / "d") + "|";
  ParsedRequest r = ParseRecognizeParam(p, 50);
  EXPECT_EQ(r.tasks.size(), 50u);
  EXPECT_FALSE(r.over_limit);
  for (int i = 50; i < 80; ++i) Touch("d/" + std::to_string(i) + ".mp3");
  r = ParseRecognizeParam(p, 50);
  EXPECT_EQ(r.tasks.size(), 51u);
  EXPECT_TRUE(r.over_limit);
}

TEST_F(RequestParserTest, SkipsPathsTooLongForATaskInsteadOfCuttingThem) {
  // The long file's path is 120 + 1 + 120 characters plus "/long.mp3" below the temporary folder.
  // The test expects this to exceed the 259 characters a task path holds, so the file is skipped
  // rather than cut.
  std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
  Touch(deep + "/long.mp3");
  Touch("short.mp3");
  std::string p = "ZorvanUI>Recognise>1|" + dir_.path() + "|";
  EXPECT_EQ(Paths(ParseRecognizeParam(p, 50)), (std::set<std::string>{dir_ / "short.mp3"}));
}

}  // namespace
}  // namespace zv
