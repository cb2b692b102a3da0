/*
 * Runs the external recognition engine for one batch: it starts the program with the task file,
 * server address and config path, then waits for it with a time limit that grows with the batch
 * size. The process is kept in a shared slot guarded by a mutex, so TerminateEngine can kill it
 * from another thread during the wait. On timeout the engine is killed and the task file is
 * rewritten in timed-out mode.
 */
#include "service/agent/engine_runner.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/home_layout.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "service/agent/task_file.h"

namespace zv {
namespace {

// The engine started last. The worker waits on it in short slices under the
// lock, so TerminateEngine never races the wait.
struct EngineSlot {
  std::mutex mu;
  std::unique_ptr<Process> process;
};

EngineSlot& Engine() {
  static EngineSlot slot;
  return slot;
}

constexpr std::chrono::milliseconds kWaitSlice{50};

std::string ServerAddress() {
  auto value = FindProfileString(HomePath(home::kZvcImg), "RecoServer", "recosvr");
  // A missing or empty recosvr entry gives the default server; any other value is cut to 255
  // characters.
  if (!value || value->empty()) return kDefaultRecognitionServer;
  return value->substr(0, 255);
}

// Waits for the engine until `limit`; true when it ended (or was killed by
// TerminateEngine) in time.
bool WaitForEngine(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  EngineSlot& e = Engine();
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The lock is held for one slice at a time, so TerminateEngine can get in between slices.
    std::lock_guard lk(e.mu);
    if (!e.process) return true;
    // Once the deadline has passed, one zero-length wait decides whether the engine ended in time.
    if (left.count() <= 0) return e.process->Wait(std::chrono::milliseconds(0)) != WaitResult::kTimedOut;
    if (e.process->Wait(std::min(left, kWaitSlice)) != WaitResult::kTimedOut) return true;
  }
}

}  // namespace

std::chrono::milliseconds EngineTimeLimit(int tasks, std::optional<std::string_view> retry_time) {
  long long per_task = 20;
  if (retry_time) {
    // RetryTime counts seconds per task, and values outside 1–600 (or text atoi reads as 0) keep
    // 20. For example, 3 tasks with RetryTime 30 give 90000 ms, and 3 tasks with no entry give
    // 60000 ms.
    int seconds = std::atoi(std::string(retry_time->substr(0, 31)).c_str());
    if (seconds >= 1 && seconds <= 600) per_task = seconds;
  }
  return std::chrono::milliseconds(per_task * tasks * 1000);
}

std::string EngineDirectory() {
  const char* dir = std::getenv("ZORVAN_ENGINE_DIR");
  if (dir && *dir) return dir;
  return ExecutableDirectory();
}

std::vector<std::string> EngineArguments(const std::string& engine_dir, const std::string& task_file,
                                         const std::string& server, const std::string& conf_ini) {
  // The argument order is engine program, task file, server and config file.
  return {JoinPath(engine_dir, home::kEngineProgram), task_file, server, conf_ini};
}

bool RunEngine(const std::vector<QueuedTask>& batch) {
  ProcessOptions options;
  options.argv = EngineArguments(EngineDirectory(), TaskFilePath(), ServerAddress(),
                                 HomePath(home::kConfIni));
  options.working_dir = ExecutableDirectory();
  options.hidden = true;
  options.idle_priority = true;
  std::string error;
  auto process = Process::Start(options, &error);
  if (!process) {
    AgentLog().Log(kLogError, "Start Recognise Engine Failed!");
    return false;
  }
  {
    std::lock_guard lk(Engine().mu);
    // The process is stored before the wait, so TerminateEngine can reach it.
    Engine().process = std::move(process);
  }
  AgentLog().Log(kLogInfo, "Start Recognise Engine Succeed!");

  auto retry = FindProfileString(HomePath(home::kConfIni), "Config", "RetryTime");
  std::optional<std::string_view> retry_text;
  if (retry) retry_text = *retry;
  auto limit = EngineTimeLimit(static_cast<int>(batch.size()), retry_text);
  if (!WaitForEngine(limit)) {
    {
      std::lock_guard lk(Engine().mu);
      // The engine is killed and waited on before the task file is rewritten, so the engine cannot
      // change the file afterwards.
      Engine().process->Terminate(1);
      Engine().process->Wait(std::chrono::milliseconds(-1));
    }
    WriteTaskFile(batch, kModeTimedOut);
    AgentLog().Log(kLogError, "Recognise Time out!");
  }
  // A timeout still returns true; false means only that the engine could not be started.
  return true;
}

void TerminateEngine() {
  EngineSlot& e = Engine();
  std::lock_guard lk(e.mu);
  // Does nothing when no engine has been started.
  if (e.process) e.process->Terminate(1);
}

}  // namespace zv
