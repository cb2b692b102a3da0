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
  // The child leads a process group of its own, so Terminate ends whatever
  // it started as well. A child that is not hidden must therefore not read
  // from the terminal.
  bool quiet = false;             // stdout and stderr to /dev/null
  std::map<std::string, std::string> env;  // added to (or replacing in) the caller's environment
};

enum class WaitResult { kExited, kTimedOut, kFailed };

class Process {
 public:
  // Starts the program; nullptr (and `*error`) when it cannot be started,
  // for example a missing program or working directory. A relative program
  // path is taken from the caller's directory, not from `working_dir`.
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
  Process(int pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  // Collects the child's status when it has ended (or waits for it with
  // `block`); true once the exit code is known.
  bool Reap(bool block);

  int pid_;
  int pidfd_;  // -1 where the kernel has no pidfd_open
  std::optional<int> exit_code_;
};

}  // namespace zv
