#include "platform/stop_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace zv {
namespace {

TEST(StopSignalTest, APendingSignalIsTakenByTheWaiter) {
  // In a child, so the test program's own signal mask is left alone.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    BlockStopSignals();
    std::thread t([] { kill(getpid(), SIGTERM); });
    int sig = WaitForStopSignal();
    t.join();
    _exit(sig == SIGTERM ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zv
