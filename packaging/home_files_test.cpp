// The data files installed into every home agree with the code that reads them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/guids.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/test_support.h"

namespace zv {
namespace {

// Builds a path under packaging/home in the tree named by ZV_SOURCE_DIR, or under the current
// directory when that is unset.
std::string HomeFile(const char* relative) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/packaging/home/" + relative;
}

TEST(HomeFiles, ContextMenuFindsTheAgentByTheIdsTheCodeUses) {
  std::string zvc = HomeFile("face/zvc.img");
  // A missing key reads as "" and so fails against the compiled-in id.
  EXPECT_EQ(GetProfileString(zvc, "RTM", "RecAgentClassID", ""), kClsidZvRecAgentText);
  EXPECT_EQ(GetProfileString(zvc, "RTM", "RecAgentIID", ""), kIidIZvRecAgentText);
}

TEST(HomeFiles, AreUtf8) {
  for (const char* f : {"face/zvc.img", "conf.ini"}) {
    std::string text = testing::ReadFile(HomeFile(f));
    // An empty read fails here instead of passing the UTF-8 check vacuously.
    ASSERT_FALSE(text.empty()) << f;
    EXPECT_TRUE(IsValidUtf8(text)) << f;
  }
}

}  // namespace
}  // namespace zv
