/*
 * Checks that a channel writes nothing while ZORVAN_LOG is empty and that, once it is set, lines
 * go to the file named by the current label.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/test_support.h"

namespace zv {
namespace {

TEST(LogChannel, DiscardsByDefaultAndAppendsUnderZorvanLog) {
  testing::TempDir dir;
  // The backslash label must still map to the file agent.log.
  LogChannel channel("C:\\home\\data\\agent.log");
  {
    testing::ScopedEnv off("ZORVAN_LOG", "");
    channel.Log(kLogInfo, "dropped %d", 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  testing::ScopedEnv on("ZORVAN_LOG", dir.path());
  channel.Log(kLogInfo, "Auto Run Start UI, cmd is %s", "auto");
  // SetLabel redirects the following messages to queue.log.
  channel.SetLabel("/opt/z/data/queue.log");
  channel.Log(kLogError, "second %s", "channel file");
  std::string agent = testing::ReadFile(dir / "agent.log");
  EXPECT_NE(agent.find(" 0 Auto Run Start UI, cmd is auto\n"), std::string::npos) << agent;
  EXPECT_NE(testing::ReadFile(dir / "queue.log").find(" 2 second channel file\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zv
