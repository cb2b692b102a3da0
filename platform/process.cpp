#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace zv {

namespace {

using Clock = std::chrono::steady_clock;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program file that argv[0] names, resolved the way the caller sees it:
// a name without '/' through PATH, a relative path from the caller's
// directory (the child changes to its working directory before exec).
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (name[0] == '/') return IsExecutableFile(name) ? name : std::string();
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return {};
    std::string full = std::string(cwd) + "/" + name;
    return IsExecutableFile(full) ? full : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    std::string full = dir + "/" + name;
    if (IsExecutableFile(full)) return full;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (!extra.count(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int OpenPidfd(int pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  explicit SpawnSetup(const ProcessOptions& o) {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
    if (o.hidden) ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (o.quiet) {
      ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
      ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!o.working_dir.empty())
      ::posix_spawn_file_actions_addchdir_np(&actions_, o.working_dir.c_str());
    short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    ::posix_spawnattr_setpgroup(&attr_, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr_, &none);    // the caller's blocked signals
    ::posix_spawnattr_setsigdefault(&attr_, &all);  // and ignored ones (SIGPIPE) do not leak
    ::posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int Spawn(const std::string& program, char* const* argv, char* const* envp, pid_t* pid) {
    return ::posix_spawn(pid, program.c_str(), &actions_, &attr_, argv, envp);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

std::unique_ptr<Process> Process::Start(const ProcessOptions& options, std::string* error) {
  if (options.argv.empty() || options.argv[0].empty()) {
    SetError(error, "no program given");
    return nullptr;
  }
  // Checked here so that the caller gets a clear failure rather than a child
  // that exits at once.
  std::string program = FindProgram(options.argv[0]);
  if (program.empty()) {
    SetError(error, "program not found or not executable: " + options.argv[0]);
    return nullptr;
  }
  if (!options.working_dir.empty()) {
    struct stat st;
    if (::stat(options.working_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetError(error, "working directory does not exist: " + options.working_dir);
      return nullptr;
    }
  }
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = BuildEnvironment(options.env);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  pid_t pid = -1;
  SpawnSetup setup(options);
  int rc = setup.Spawn(program, argv.data(), envp.data(), &pid);
  if (rc != 0) {
    SetError(error, "cannot start " + options.argv[0] + ": " + std::strerror(rc));
    return nullptr;
  }
  if (options.idle_priority) {
    // posix_spawn only knows the real-time policies, so the child gets its
    // idle class right after it started; a refusal leaves nice 19 alone.
    sched_param param{};
    ::sched_setscheduler(pid, SCHED_IDLE, &param);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
  }
  return std::unique_ptr<Process>(new Process(pid, OpenPidfd(pid)));
}

bool Process::StartDetached(const ProcessOptions& options, std::string* error) {
  return Start(options, error) != nullptr;  // the destructor hands it to a reaper
}

Process::~Process() {
  if (pidfd_ >= 0) ::close(pidfd_);
  if (exit_code_) return;
  int pid = pid_;
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child stays a zombie until this process ends.
  }
}

bool Process::Reap(bool block) {
  if (exit_code_) return true;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
      exit_code_ = ExitCodeOf(status);
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) exit_code_ = -1;  // reaped elsewhere: its status is lost
    return exit_code_.has_value();
  }
}

WaitResult Process::Wait(std::chrono::milliseconds timeout) {
  if (Reap(false)) return *exit_code_ < 0 ? WaitResult::kFailed : WaitResult::kExited;
  const bool forever = timeout.count() < 0;
  const auto deadline = Clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!forever && left.count() <= 0) {
      if (Reap(false)) break;
      return WaitResult::kTimedOut;
    }
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      int wait_ms = forever ? -1 : static_cast<int>(std::min<long long>(left.count() + 1, INT_MAX));
      int n = ::poll(&p, 1, wait_ms);
      if (n < 0 && errno != EINTR) return WaitResult::kFailed;
      if (n > 0 && Reap(true)) break;
    } else {
      if (Reap(false)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return *exit_code_ < 0 ? WaitResult::kFailed : WaitResult::kExited;
}

bool Process::Terminate(int exit_code) {
  if (exit_code_) return false;
  // Look without reaping: while the child is unreaped its pid cannot be
  // reused, so signalling its group reaches only what it started.
  siginfo_t info{};
  bool ended = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
  ::kill(-pid_, SIGKILL);
  if (!ended) ::kill(pid_, SIGKILL);  // it may have left its group
  Reap(true);
  if (ended) return false;
  exit_code_ = exit_code;
  return true;
}

std::optional<int> Process::ExitCode() {
  Reap(false);
  return exit_code_;
}

}  // namespace zv
