// Several processes on one database file: concurrent recording of the same
// paths, and a file whose write lock another process holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/test_support.h"
#include "service/db/schema.h"
#include "service/db/sqlite_db.h"
#include "service/db/zv_db_util.h"

namespace zv {
namespace {

using testing::TempDir;

// The probe binary is found in ZV_BIN_DIR, or in the current directory when that variable is
// unset.
std::string Probe() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return std::string(bin ? bin : ".") + "/zv_db_probe";
}

std::unique_ptr<Process> StartProbe(std::vector<std::string> args) {
  ProcessOptions options;
  options.argv = {Probe()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  std::string error;
  auto p = Process::Start(options, &error);
  // A failed start is recorded as a failure here, but the returned pointer is null, so callers
  // must ASSERT on it before using it.
  EXPECT_TRUE(p) << error;
  return p;
}

int ExitCodeOf(Process* p) {
  // A probe that runs past 120 seconds is killed, and -1 is returned so the test's expectation of
  // 0 fails.
  if (p->Wait(std::chrono::seconds(120)) != WaitResult::kExited) {
    p->Terminate(99);
    return -1;
  }
  return p->ExitCode().value_or(-1);
}

bool WaitForFile(const std::string& path) {
  // This polls for at least 10 seconds in 1 ms steps. The final exists() call decides the result
  // even after the last sleep.
  for (int i = 0; i < 10000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::filesystem::exists(path);
}

std::int64_t Number(const std::string& db_path, const std::string& sql) {
  SqliteDb db;
  SqliteStatement stmt;
  EXPECT_TRUE(db.Open(db_path, 5000) && db.Prepare(sql, &stmt)) << db.error().description;
  // If the query returns no row, the result is -1. That can never match a real count.
  return stmt.Step() == StepResult::kRow ? stmt.Int64(0) : -1;
}

class DbProcessTest : public ::testing::Test {
 protected:
  // Each test starts from a freshly created song database in its own temporary directory.
  void SetUp() override { ASSERT_TRUE(CreateSongDatabase(path_)); }
  TempDir dir_;
  std::string path_ = dir_ / "my.dat";
};

TEST_F(DbProcessTest, ProcessesRecordingTheSamePathsAtOnceLeaveOneRowPerPath) {
  const int kPaths = 400;
  std::string go = dir_ / "go";
  std::vector<std::unique_ptr<Process>> probes;
  probes.push_back(StartProbe({"tasks", path_, go, "/same/", std::to_string(kPaths), "50"}));
  // The two task probes insert batches of 50 and of 3: 8 calls and 134 calls, the last one holding
  // a single path. The song probe makes 400 single calls.
  probes.push_back(StartProbe({"tasks", path_, go, "/same/", std::to_string(kPaths), "3"}));
  probes.push_back(StartProbe({"songs", path_, go, "/same/", std::to_string(kPaths)}));
  for (auto& p : probes) ASSERT_TRUE(p);
  // All three probes wait for this file, so their inserts of the same 400 paths overlap.
  std::ofstream(go) << "go";
  for (auto& p : probes) EXPECT_EQ(ExitCodeOf(p.get()), 0);
  EXPECT_EQ(Number(path_, "select count(*) from SONG_PLUGIN_TABLE"), kPaths);
  // Both counts must be 400. Each path is inserted three times in all, so the duplicates must
  // never add a row.
  EXPECT_EQ(Number(path_, "select count(distinct SONG_LOCATION) from SONG_PLUGIN_TABLE"), kPaths);
}

TEST_F(DbProcessTest, AWriteLockHeldByAnotherProcess) {
  ComPtr<ZvDBUtil> quick = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(path_, 200));
  ComPtr<ZvDBUtil> patient = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(path_, 30000));
  ASSERT_EQ(quick->InsertSong("/before.mp3", 1), S_OK);

  // Held longer than the busy time-out: writes fail, reads go on.
  std::string ready = dir_ / "ready1";
  auto holder = StartProbe({"hold", path_, ready, "1500"});
  ASSERT_TRUE(holder && WaitForFile(ready));
  auto start = std::chrono::steady_clock::now();
  // The holder keeps the lock for 1500 ms, longer than quick's 200 ms busy time-out, so quick's
  // write has to fail.
  EXPECT_EQ(quick->InsertSong("/blocked.mp3", 0), E_FAIL);
  // The lower bound of 150 ms shows that quick waited for the lock instead of failing at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  InitTaskInfo task{};
  std::strcpy(task.filepath, "/blocked.mp3");
  EXPECT_EQ(quick->InserTaskList(&task, 1), E_FAIL);
  MusicInfo info{};
  EXPECT_EQ(quick->GetSongInfo("/before.mp3", &info), S_OK);
  // The holder's row exists only inside its open transaction, so a reader outside it reports
  // S_FALSE.
  EXPECT_EQ(quick->GetSongInfo("/held.mp3", &info), S_FALSE) << "uncommitted rows are not seen";

  // A caller whose time-out outlasts the lock waits for it.
  EXPECT_EQ(patient->InserTaskList(&task, 1), S_OK);
  EXPECT_EQ(ExitCodeOf(holder.get()), 0);
  EXPECT_EQ(patient->GetSongInfo("/held.mp3", &info), S_OK);

  // A holder that dies mid-transaction leaves the file usable and its
  // unfinished write undone.
  ready = dir_ / "ready2";
  holder = StartProbe({"hold", path_, ready, "60000"});
  ASSERT_TRUE(holder && WaitForFile(ready));
  // The holder is killed while its transaction is open. A write right afterwards must succeed,
  // which shows the lock is released.
  holder->Terminate(9);
  EXPECT_EQ(quick->InsertSong("/after.mp3", 0), S_OK);
  EXPECT_EQ(Number(path_, "select count(*) from SONG_PLUGIN_TABLE where SONG_LOCATION = '/held.mp3'"), 1);
  // Four rows remain: /before.mp3, the committed /held.mp3, patient's /blocked.mp3 and /after.mp3.
  // The killed holder's second /held.mp3 is gone.
  EXPECT_EQ(Number(path_, "select count(*) from SONG_PLUGIN_TABLE"), 4);
}

}  // namespace
}  // namespace zv
