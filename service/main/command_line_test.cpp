/*
 * Table test of ServiceArgs feeding ClassifyStart. Only the last space-separated word decides, so
 * a path with spaces or an earlier "auto" is ignored. Switches must match exactly, so
 * "/RegServerX" is a user start, while the substring rules accept "autoplay". A line without a
 * space is returned whole, and a trailing space yields "".
 */
#include "service/main/command_line.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ServiceCommandLine, OnlyTheLastWordCounts) {
  struct Case {
    const char* line;
    StartKind kind;
  } cases[] = {
      {"/home/u/ZvVelmora /RegServer", StartKind::kRegister},
      {"ZvVelmora -regserver", StartKind::kRegister},
      {"ZvVelmora /UnregServer", StartKind::kUnregister},
      {"ZvVelmora /RegServerX", StartKind::kUser},
      {"ZvVelmora auto", StartKind::kAutoRun},
      {"ZvVelmora autoplay", StartKind::kAutoRun},
      {"ZvVelmora -Embedding", StartKind::kCom},
      {"ZvVelmora auto -Embedding", StartKind::kCom},  // only the last word
      {"ZvVelmora", StartKind::kUser},
      {"/opt/my music/ZvVelmora", StartKind::kUser},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyStart(ServiceArgs(c.line)), c.kind) << c.line;
  EXPECT_EQ(ServiceArgs("noSpace"), "noSpace");
  EXPECT_EQ(ServiceArgs("trailing "), "");
}

}  // namespace
}  // namespace zv
