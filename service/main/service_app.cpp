/*
 * Runs the service process. RunService classifies the start from the last word of the command
 * line, sets the log paths and runs the update check, which may end the process. Register and
 * unregister starts return straight after writing or removing the registration. Other starts
 * connect to the session bus, publish the classes under the service bus name, start or signal the
 * UI by start kind and take the named service mutex, which is held until RunService returns. The
 * startup checks then run on a detached thread, and the bus loop runs until ShutdownMonitor, fed
 * by the module lock count, posts Stop and Quit to it.
 */
#include "service/main/service_app.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "com/activation.h"
#include "com/module.h"
#include "common/guids.h"
#include "common/home_layout.h"
#include "common/messages.h"
#include "common/registry_names.h"
#include "ipc/client.h"
#include "ipc/server.h"
#include "ipc/service_interfaces.h"
#include "ipc/wire.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "service/agent/ui_link.h"
#include "service/config/startup_checks.h"
#include "service/db/zv_db_util.h"
#include "service/main/command_line.h"
#include "service/main/registration.h"
#include "service/main/service_classes.h"

namespace zv {
namespace {

std::string ZorvanKey() { return std::string(reg::kHive) + "\\" + reg::kZorvanKey; }

void SetLogPaths(const std::string& home) {
  AgentLog().SetLabel(home + "/" + home::kAgentLog);
  QueueLog().SetLabel(home + "/" + home::kQueueLog);
  DbLog().SetLabel(home + "/" + home::kDbLog);
  CommonLog().SetLabel(home + "/" + home::kCommonLog);
}

// Watches the count of live objects and queued tasks; ends the loop once it
// has stayed at zero for the idle time.
class ShutdownMonitor {
 public:
  // `limit_unused`: a bus start that never receives an object ends too.
  ShutdownMonitor(ipc::BusLoop& loop, ipc::ObjectServer& server, const ServiceTimings& t,
                  bool limit_unused)
      : loop_(loop), server_(server), timings_(t), limit_unused_(limit_unused) {
    // The count is read before the observer is installed; a count already above zero arms the idle
    // rule at once.
    count_ = ModuleLockCount();
    armed_ = count_ > 0;
    // The observer may run on any thread that changes the count. changes_ grows on every call, so
    // Watch notices even a rise and fall back to zero.
    SetModuleLockObserver([this](std::int64_t count) {
      std::lock_guard lk(mu_);
      count_ = count;
      if (count > 0) armed_ = true;
      ++changes_;
      cv_.notify_all();
    });
    thread_ = std::thread([this] { Watch(); });
  }
  ~ShutdownMonitor() {
    // Removed first, so no callback can reach the monitor while or after it is torn down.
    SetModuleLockObserver(nullptr);
    {
      std::lock_guard lk(mu_);
      stop_ = true;
      cv_.notify_all();
    }
    thread_.join();
  }

 private:
  // Three states. Unarmed waits for the first rise, or with limit_unused only until the unused
  // deadline. Busy waits for zero. Idle waits idle_before_exit for no change at all, so a count
  // going 0→1→0 within that time restarts the full wait.
  void Watch() {
    std::unique_lock lk(mu_);
    // Fixed once at thread start, so the unused limit counts from construction and not from each
    // wait.
    const auto unused_deadline = std::chrono::steady_clock::now() + timings_.unused_bus_start;
    while (!stop_) {
      if (!armed_) {
        // The count has not risen yet: the idle rule starts once it has.
        if (!limit_unused_) {
          cv_.wait(lk, [&] { return stop_ || armed_; });
        } else if (!cv_.wait_until(lk, unused_deadline, [&] { return stop_ || armed_; })) {
          return End();
        }
        continue;
      }
      if (count_ > 0) {
        cv_.wait(lk, [&] { return stop_ || count_ == 0; });
        continue;
      }
      auto seen = changes_;
      if (!cv_.wait_for(lk, timings_.idle_before_exit, [&] { return stop_ || changes_ != seen; }))
        return End();
    }
  }

  void End() {
    // End runs on the monitor thread, so Stop and Quit are posted to run on the loop thread. Watch
    // returns right after, so this is posted at most once.
    loop_.Post([this] {
      server_.Stop();
      loop_.Quit();
    });
  }

  ipc::BusLoop& loop_;
  ipc::ObjectServer& server_;
  ServiceTimings timings_;
  bool limit_unused_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::int64_t count_ = 0;
  std::uint64_t changes_ = 0;
  bool armed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

struct UpdateState {
  std::unique_ptr<NamedMutex> mutex;  // kept open until the process ends
  bool declined = false;              // the user cancelled the installer offer
};

// Returns an exit code when the process must end here.
std::optional<int> UpdateCheck(const std::string& args, const ServiceTimings& t, UpdateState* st) {
  std::string new_version;
  // Skipped when no new version is recorded, or for registration and bus starts. These are prefix
  // tests, so "/RegServerX" also skips the check.
  if (RegReadString(ZorvanKey(), reg::kNewVersionValue, &new_version, 64) != RegResult::kOk ||
      new_version.empty() || StartsWithIgnoreCase(args, "/RegServer") ||
      StartsWithIgnoreCase(args, "/UnregServer") || args.find("bedding") != std::string::npos)
    return std::nullopt;
  bool existed = false;
  // Stored in st, so the mutex stays open. `existed` tells whether the named mutex was already
  // there.
  st->mutex = NamedMutex::Create(kServiceMutexName, &existed);
  // First instance: OK opens the downloaded installer in the update directory and ends with 0.
  // Cancel marks declined and lets the start go on.
  if (!existed) {
    int answer = MessageBox("已经下载了新版ZorvanVelmora,请安装新版!", "ZorvanVelmora", MB_OKCANCEL);
    if (answer != IDOK) {
      st->declined = true;
      return std::nullopt;
    }
    std::string dir = JoinPath(HomeDirectory(), home::kUpdateDir);
    ShellOpen(JoinPath(dir, new_version), dir);
    return 0;
  }
  // Another instance holds the mutex: show its UI and end with 0.
  if (auto w = StartUi(t.ui_polls, t.ui_poll)) ipc::PostMessage(w, UM_SHOW_UI, kShowFromUserStart, 0);
  return 0;
}

void StartupThread() { RunStartupChecks(); }

}  // namespace

int RunService(const std::string& command_line, const ServiceTimings& t) {
  const std::string args = ServiceArgs(command_line);
  const StartKind kind = ClassifyStart(args);
  SetLogPaths(HomeDirectory());

  UpdateState update;
  if (auto code = UpdateCheck(args, t, &update)) return *code;

  // Exits with 0 or 1 without touching the bus.
  if (kind == StartKind::kRegister || kind == StartKind::kUnregister) {
    std::string exe = ExecutableDirectory() + "/" + home::kServiceProgram;
    bool ok = kind == StartKind::kRegister ? RegisterServer(exe, DefaultDbusServiceDir())
                                           : UnregisterServer(DefaultDbusServiceDir());
    return ok ? 0 : 1;
  }

  ipc::RegisterServiceInterfaces();
  ipc::InstallLocalServerActivator();
  std::string error;
  auto loop = ipc::BusLoop::Connect(&error);
  if (!loop) {
    AgentLog().Log(kLogError, "No session bus: %s", error.c_str());
    return 1;
  }
  ipc::ObjectServer server(*loop);
  RegisterServiceClasses(server);
  // When the name is taken, leave is set, so the UI handling below still runs before returning 0.
  bool serving = server.Start(ipc::kServiceBusName);
  if (!serving) AgentLog().Log(kLogError, "Another service owns the bus name");

  std::unique_ptr<NamedMutex> mutex;
  bool existed = false;
  bool leave = !serving;
  if (kind == StartKind::kAutoRun) {
    mutex = NamedMutex::Create(kServiceMutexName, &existed);
    auto w = StartUi(t.ui_polls, t.ui_poll);
    AgentLog().Log(kLogInfo, "Auto Run Start UI, cmd is %s", args.c_str());
    if (w) {
      AgentLog().Log(kLogInfo, "Send SHOW UI Message From AutoRun to UI");
      ipc::PostMessage(w, UM_SHOW_UI, kShowFromAutoRun, 0);
    }
  } else if (kind == StartKind::kCom) {
    // The UI is started without polling for its window.
    mutex = NamedMutex::Create(kServiceMutexName, &existed);
    StartUiNoWait();
  } else {
    auto w = StartUi(t.ui_polls, t.ui_poll);
    AgentLog().Log(kLogInfo, "User Run Start UI, cmd is %s", args.c_str());
    if (w) {
      AgentLog().Log(kLogInfo, "Send SHOW UI Message to UI");
      ipc::PostMessage(w, UM_SHOW_UI, kShowFromUserStart, 0);
    }
    // Taken after the UI is shown. After a declined update, UpdateCheck already created this mutex
    // in this process, so `existed` alone is not treated as another instance.
    mutex = NamedMutex::Create(kServiceMutexName, &existed);
    if (existed && !update.declined) {
      AgentLog().Log(kLogInfo, "User Run And Proccess Existed, so Exit.");
      leave = true;
    }
  }
  if (leave) return 0;

  // Detached, so the checks never hold up the loop and may still be running when RunService
  // returns.
  std::thread(StartupThread).detach();
  {
    // The scope destroys the monitor, removing the observer and joining its thread, before
    // server.Stop. Only bus starts end when unused.
    ShutdownMonitor monitor(*loop, server, t, /*limit_unused=*/kind == StartKind::kCom);
    loop->Run();
  }
  server.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  return 0;
}

}  // namespace zv
