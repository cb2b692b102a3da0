/*
 * Tests Process against real children run through sh. They cover exit codes and signal deaths,
 * refused starts, and arguments and environment passed without a shell. They also check the
 * caller-relative program path, stdin from /dev/null, time-limited waits, termination of a whole
 * group, and background reaping. Helpers read /proc to tell a running process from a zombie or a
 * reaped one. Checks poll until a deadline because children end asynchronously.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/test_support.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// Runs the script as sh -c with the given options, hidden by default; a failed start is recorded
// and returns nullptr so callers can ASSERT on it.
std::unique_ptr<Process> Sh(const std::string& script, ProcessOptions o = {}) {
  o.argv = {"sh", "-c", script};
  std::string error;
  auto p = Process::Start(o, &error);
  EXPECT_NE(p, nullptr) << error;
  return p;
}

// True once `pid` is gone or only a zombie that nobody of ours reaps.
bool IsDeadOrZombie(int pid) {
  std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // An empty read is taken to mean the process is gone.
  if (stat.empty()) return true;
  // /proc/<pid>/stat reads "pid (comm) state ..."; the command name may itself hold ')', so the
  // last one is used, and the state letter sits two bytes after it.
  auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// A zombie still has its /proc entry, so this only holds once the process has been reaped.
bool Gone(int pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

template <typename Pred>
bool Eventually(Pred pred) {
  // Up to 500 tries 10 ms apart, about five seconds, then one final check.
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

int ReadPid(const std::string& file) {
  int pid = 0;
  // The file may not exist yet or may be half written; atoi gives 0 until a pid is there.
  Eventually([&] { return (pid = std::atoi(testing::ReadFile(file).c_str())) > 0; });
  return pid;
}

TEST(Process, ExitCodes) {
  // Signal deaths map to 128 + signal, so kill -9 gives 137.
  struct Case {
    const char* script;
    int code;
  } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"kill -9 $$", 128 + SIGKILL}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto& c : cases) {
    auto p = Sh(c.script);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Wait(-1ms), WaitResult::kExited) << c.script;
    EXPECT_EQ(p->ExitCode(), c.code) << c.script;
  }
}

TEST(Process, StartFailsForWhatCannotRun) {
  testing::TempDir dir;
  testing::WriteFile(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    std::vector<std::string> argv;
    // The rows cover an empty argv, a name not in PATH, a missing file, a file without execute
    // permission, a directory and a missing working directory.
    std::string working_dir;
  } cases[] = {
      {{}, ""},
      {{"zv-no-such-program-anywhere"}, ""},
      {{dir / "missing"}, ""},
      {{dir / "not-executable"}, ""},
      {{dir.path()}, ""},  // a directory
      {{"sh", "-c", "exit 0"}, dir / "no-such-dir"},
  };
  for (const auto& c : cases) {
    ProcessOptions o;
    o.argv = c.argv;
    o.working_dir = c.working_dir;
    std::string error;
    EXPECT_EQ(Process::Start(o, &error), nullptr) << (c.argv.empty() ? "" : c.argv[0]);
    EXPECT_FALSE(error.empty());
    // StartDetached refuses the same inputs.
    EXPECT_FALSE(Process::StartDetached(o));
  }
}

TEST(Process, ArgumentsWorkingDirectoryAndEnvironmentReachTheChild) {
  testing::TempDir dir;
  ProcessOptions o;
  o.working_dir = dir.path();
  // The value's space, ';' and '$' must arrive literally.
  o.env = {{"ZV_PROCESS_TEST", "a b;$c"}};
  // Arguments pass through untouched: no shell sees them.
  o.argv = {"sh", "-c", "printf '%s|%s|%s|%s' \"$1\" \"$2\" \"$PWD\" \"$ZV_PROCESS_TEST\" > out",
            "sh", "with space", "$(not run)"};
  // The "sh" after the script becomes $0, so "with space" and "$(not run)" are $1 and $2, expanded
  // as text and never run; $PWD shows the working directory.
  auto p = Process::Start(o);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Wait(10s), WaitResult::kExited);
  EXPECT_EQ(testing::ReadFile(dir / "out"),
            "with space|$(not run)|" + dir.path() + "|a b;$c");
}

TEST(Process, RelativeProgramIsTakenFromTheCallersDirectory) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tool", "#!/bin/sh\npwd > where\n");
  // owner_all makes the script executable so the start accepts it.
  std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "work");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ProcessOptions o;
  o.argv = {"./tool"};
  o.working_dir = dir / "work";
  auto p = Process::Start(o);
  // The program is found from dir while the child runs in work; the cwd is restored before any
  // ASSERT so a failure cannot leave the test inside the temporary directory.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Wait(10s), WaitResult::kExited);
  EXPECT_EQ(p->ExitCode(), 0);
  EXPECT_EQ(testing::ReadFile(dir / "work/where"), dir / "work\n");
}

TEST(Process, HiddenChildReadsNothingInsteadOfWaitingForInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // a stdin that never delivers anything
  int saved = ::dup(0);
  ::dup2(fds[0], 0);
  // fd 0 is now the pipe's read end with its write end still open, so an inherited stdin would
  // block cat forever; a hidden child reads /dev/null and ends at once.
  auto p = Sh("cat");
  ::dup2(saved, 0);
  ::close(saved);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Wait(10s), WaitResult::kExited);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Process, HangingChildIsTerminatedWithItsChildren) {
  testing::TempDir dir;
  // sh starts sleep 60 in the background, writes its pid and waits for it, so only Terminate ends
  // it early.
  auto p = Sh("sleep 60 & echo $! > " + (dir / "grandchild") + "; wait");
  ASSERT_TRUE(p);
  int grandchild = ReadPid(dir / "grandchild");
  ASSERT_GT(grandchild, 0);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p->Wait(200ms), WaitResult::kTimedOut);
  // Allows 10 ms below the 200 ms limit for clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
  EXPECT_EQ(p->ExitCode(), std::nullopt);

  EXPECT_TRUE(p->Terminate(5));
  // The exit code is the one given to Terminate, not 128 + SIGKILL.
  EXPECT_EQ(p->ExitCode(), 5);
  EXPECT_EQ(p->Wait(0ms), WaitResult::kExited);
  // Terminate reaps the child, so its /proc entry is already gone.
  EXPECT_TRUE(Gone(p->pid()));
  // The sleep was killed through the group but is not this process's child, so it may remain a
  // zombie for a while.
  EXPECT_TRUE(Eventually([&] { return IsDeadOrZombie(grandchild); }));
  EXPECT_FALSE(p->Terminate(6)) << "a second Terminate finds it ended";
  EXPECT_EQ(p->ExitCode(), 5);
}

TEST(Process, TerminateAfterTheEndKeepsTheRealExitCode) {
  auto p = Sh("exit 3");
  ASSERT_TRUE(p);
  // Waiting for the zombie state lets Terminate see the end without reaping first.
  ASSERT_TRUE(Eventually([&] { return IsDeadOrZombie(p->pid()); }));
  EXPECT_FALSE(p->Terminate(9));
  EXPECT_EQ(p->ExitCode(), 3);
}

TEST(Process, WaitReturnsWhenTheChildEndsNotAtTheDeadline) {
  auto p = Sh("sleep 0.2");
  ASSERT_TRUE(p);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p->Wait(30s), WaitResult::kExited);
  // The bound lies far below 30 s, proving Wait returns when the child ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Process, IdlePriority) {
  ProcessOptions o;
  o.idle_priority = true;
  auto p = Sh("sleep 5", o);
  ASSERT_TRUE(p);
  // getpriority can legitimately return -1, so errno is cleared first.
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(p->pid())), 19);
  EXPECT_EQ(::sched_getscheduler(p->pid()), SCHED_IDLE);
  EXPECT_EQ(::getpgid(p->pid()), p->pid()) << "the child leads its own process group";
  // Ends the five-second sleep instead of leaving it running.
  p->Terminate(1);
}

TEST(Process, DetachedAndAbandonedChildrenAreReaped) {
  testing::TempDir dir;
  ProcessOptions o;
  // The child writes its own pid, since StartDetached returns no Process to ask.
  o.argv = {"sh", "-c", "echo $$ > " + (dir / "detached") + "; sleep 0.1"};
  ASSERT_TRUE(Process::StartDetached(o));
  int detached = ReadPid(dir / "detached");
  ASSERT_GT(detached, 0);

  int abandoned;
  {
    auto p = Sh("sleep 0.5");
    ASSERT_TRUE(p);
    abandoned = p->pid();
  }
  // Checked right after destruction, within the child's 0.5 s sleep.
  EXPECT_FALSE(IsDeadOrZombie(abandoned)) << "destroying a Process kills nothing";
  EXPECT_TRUE(Eventually([&] { return Gone(detached); })) << "left as a zombie";
  // Gone rather than merely a zombie, so both children were reaped.
  EXPECT_TRUE(Eventually([&] { return Gone(abandoned); })) << "left as a zombie";
}

}  // namespace
}  // namespace zv
