// Child processes: started from an argv array with posix_spawn (never a
// shell), waited for with a time limit, terminated with an exit code.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is the program path (searched in PATH when it has no '/')
  std::string working_dir;        // empty: the caller's
  bool hidden = true;             // no window: stdin from /dev/null
  bool idle_priority = false;     // nice 19 and SCHED_IDLE
  bool quiet = false;             // stdout and stderr to /dev/null
  std::map<std::string, std::string> env;  // added to (or replacing in) the caller's environment
};

enum class WaitResult { kExited, kTimedOut, kFailed };

class Process {
 public:
  // Starts the program; nullptr (and `*error`) when it cannot be started,
  // for example a missing program or working directory.
  static std::unique_ptr<Process> Start(const ProcessOptions& options, std::string* error = nullptr);
  // Starts a program nobody waits for; it is reaped when it ends.
  static bool StartDetached(const ProcessOptions& options, std::string* error = nullptr);

  // Kills nothing: a Process destroyed while running leaves the child running
  // and reaps it in the background.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int pid() const { return pid_; }
  // Waits until the child ends or `timeout` passes; a negative timeout waits forever.
  WaitResult Wait(std::chrono::milliseconds timeout);
  // Ends the child at once (SIGKILL to its process group); its exit code is
  // then `exit_code`. Returns false when it had already ended.
  bool Terminate(int exit_code);
  // The exit code once the child has ended (128 + signal for a signal death),
  // nullopt while it runs.
  std::optional<int> ExitCode();

 private:
  explicit Process(int pid) : pid_(pid) {}
  int pid_;
  std::optional<int> exit_code_;
};

}  // namespace zv
