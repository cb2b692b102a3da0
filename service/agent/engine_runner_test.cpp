/*
 * Checks the engine hand-off against an engine double kept by AgentHome: the per-task time-limit
 * table, the argument words the double logs, and the bSuccess codes found in the task file after a
 * normal run, a hang that hits the limit, a crash, an idle engine, a missing engine and an outside
 * TerminateEngine. SetUp writes a two-task batch in user mode before each RunEngine test, so a
 * file the engine leaves alone reads back as 8, 8.
 */
#include "service/agent/engine_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "com/task_mem.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "service/agent/task_file.h"
#include "service/agent/testing/agent_home.h"

namespace zv {
namespace {

using std::chrono::milliseconds;

// Worked values: 5 tasks with "30" give 5 × 30 s = 150000 ms. "0", "601" and "abc" fall outside
// 1..600, so they keep 20 s per task. "7s" reads as 7 through atoi, so 2 × 7 s = 14000 ms. Zero
// tasks give a zero limit.
TEST(EngineTimeLimitTest, TwentySecondsPerSongUnlessRetryTimeIsSane) {
  struct Case {
    int tasks;
    std::optional<std::string_view> retry;
    long long ms;
  } cases[] = {
      {5, std::nullopt, 100000}, {5, "30", 150000}, {5, "0", 100000}, {5, "601", 100000},
      {5, "600", 3000000},       {5, "abc", 100000}, {1, "1", 1000},  {2, "7s", 14000},
      {0, std::nullopt, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EngineTimeLimit(c.tasks, c.retry).count(), c.ms) << c.tasks << " " << c.retry.value_or("-");
}

class RunEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::AgentHome::EngineDoubleDir().empty());
    // Task 0 names a file that exists and task 1 names one that does not, so the double can report
    // them differently (1 and 6 in the first test).
    batch_.resize(2);
    testing::WriteFile(home_ / "song one.mp3", "x");
    MakeTask(home_ / "song one.mp3", "Recognise", "ZorvanUI", &batch_[0].data);
    MakeTask(home_ / "gone.mp3", "Recognise", "ZorvanUI", &batch_[1].data);
    ASSERT_TRUE(WriteTaskFile(batch_, kModeUserBatch));
  }
  // Reads back the bSuccess of every record in the task file. The array comes from CoTaskMemAlloc,
  // so it is released with CoTaskMemFree.
  std::vector<int> Statuses() {
    RecoTagInfo* r = nullptr;
    int n = 0;
    EXPECT_TRUE(ReadTaskRecords(&r, &n));
    std::vector<int> s;
    for (int i = 0; i < n; ++i) s.push_back(r[i].bSuccess);
    CoTaskMemFree(r);
    return s;
  }
  testing::AgentHome home_;
  std::vector<QueuedTask> batch_;
};

TEST_F(RunEngineTest, PassesThreeArgumentWordsAtIdlePriorityFromTheServiceDirectory) {
  // The server value holds a query and a space, yet it must arrive as one argument word. The
  // double's log separates the words with tabs.
  WriteProfileString(home_ / "face/zvc.img", "RecoServer", "recosvr", "http://reco.example/q?a=1 b");
  ASSERT_TRUE(RunEngine(batch_));
  EXPECT_EQ(Statuses(), (std::vector<int>{1, 6}));
  std::string want = ExecutableDirectory() + "\t19\t" + (home_ / "Data/taginfo.dat") +
                     "\thttp://reco.example/q?a=1 b\t" + (home_ / "conf.ini") + "\n";
  EXPECT_EQ(home_.EngineLog(), want);
}

TEST_F(RunEngineTest, WithoutAServerEntryTheDefaultAddressIsGiven) {
  ASSERT_TRUE(RunEngine(batch_));
  EXPECT_NE(home_.EngineLog().find(std::string("\t") + kDefaultRecognitionServer + "\t"), std::string::npos);
}

TEST_F(RunEngineTest, AHungEngineIsKilledAtTheLimitAndTheBatchTimesOut) {
  // A RetryTime of 1 makes the limit 1 s per task, so 2 s for this batch. The wait must last about
  // that long and end well before the default 40 s.
  WriteProfileString(home_ / "conf.ini", "Config", "RetryTime", "1");
  home_.SetMode("hang");
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunEngine(batch_));
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, milliseconds(1900));  // 1 s per song, 2 songs
  EXPECT_LT(took, milliseconds(10000));
  // The killed engine leaves kModeTimedOut (5) in every record.
  EXPECT_EQ(Statuses(), (std::vector<int>{5, 5}));
}

TEST_F(RunEngineTest, CrashedMissingOrIdleEnginesLeaveTheWrittenBatch) {
  // Neither a crashing engine nor one that changes nothing alters the user-mode 8s written by
  // SetUp.
  for (const char* mode : {"crash", "unchanged"}) {
    home_.SetMode(mode);
    ASSERT_TRUE(RunEngine(batch_)) << mode;
    EXPECT_EQ(Statuses(), (std::vector<int>{8, 8})) << mode;
  }
  testing::TempDir empty;
  // With an empty engine directory the start fails, so RunEngine returns false and the file keeps
  // what SetUp wrote.
  home_.SetEngineDir(empty.path());
  EXPECT_FALSE(RunEngine(batch_));
  EXPECT_EQ(Statuses(), (std::vector<int>{8, 8}));
}

TEST_F(RunEngineTest, TerminateEngineEndsTheWaitAtOnce) {
  home_.SetMode("hang");
  // Another thread kills the hanging double after 300 ms. The wait ends then, well under the
  // limit, and the batch is not rewritten as timed out.
  std::thread killer([] {
    std::this_thread::sleep_for(milliseconds(300));
    TerminateEngine();
  });
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunEngine(batch_));
  killer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, milliseconds(5000));
  EXPECT_EQ(Statuses(), (std::vector<int>{8, 8}));  // not a time-out
}

}  // namespace
}  // namespace zv
