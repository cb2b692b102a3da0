/*
 * Tests WalkFiles on real temporary trees, covering nested and hidden files, links to files and
 * directories, early stop and a missing root, and also checks GetPathKind.
 */
#include "platform/dir_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/test_support.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each found file is keyed by its path relative to root. For root "/t", dir "/t/a" and name "b",
// the key is "/a/b". The default stop_after of -1 never equals a size, so the walk runs to the
// end.
std::set<std::string> Walk(const std::string& root, int stop_after = -1) {
  std::set<std::string> found;
  WalkFiles(root, [&](const std::string& dir, const char* name) {
    found.insert(dir.substr(root.size()) + "/" + name);
    return static_cast<int>(found.size()) == stop_after ? WalkStep::kStop : WalkStep::kContinue;
  });
  return found;
}

TEST(DirWalkTest, FindsNestedAndHiddenFilesWithoutFollowingDirectoryLinks) {
  testing::TempDir t;
  fs::create_directories(t / "a/b/.hidden");
  testing::WriteFile(t / "top.mp3", "");
  testing::WriteFile(t / "a/b/.hidden/x.wma", "");
  testing::WriteFile(t / "a/.dot", "");
  // The directory link back to the root must be reported as the file "/a/loop" and not entered.
  fs::create_directory_symlink(t.path(), t / "a/loop");      // back to the root
  fs::create_symlink(t / "top.mp3", t / "a/b/link.mp3");  // a file link is a file
  auto found = Walk(t.path());
  EXPECT_EQ(found, (std::set<std::string>{"/top.mp3", "/a/b/.hidden/x.wma", "/a/.dot", "/a/loop",
                                          "/a/b/link.mp3"}));
}

TEST(DirWalkTest, StopsAtOnceAndReportsAnUnlistableRoot) {
  testing::TempDir t;
  for (int i = 0; i < 10; ++i) testing::WriteFile(t / std::to_string(i), "");
  // Asking to stop at the third file must leave exactly three of the ten.
  EXPECT_EQ(Walk(t.path(), 3).size(), 3u);
  EXPECT_FALSE(WalkFiles(t / "missing", [](const std::string&, const char*) { return WalkStep::kContinue; }));
  EXPECT_EQ(GetPathKind(t / "missing"), PathKind::kMissing);
  EXPECT_EQ(GetPathKind(t / "1"), PathKind::kFile);
  EXPECT_EQ(GetPathKind(t.path()), PathKind::kDirectory);
}

}  // namespace
}  // namespace zv
