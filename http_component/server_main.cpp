/*
 * Implements the UrlCourier program's modes: writing or removing the bus activation file, and
 * serving CHttpHandle objects. Serve connects to the session bus, registers the class, starts an
 * IdleWatch and runs the loop. IdleWatch learns the module's object count through the lock
 * observer. On its own thread it posts a stop-and-quit to the loop once the count has stayed at
 * zero for the idle period.
 */
#include "http_component/server_main.h"
#include "platform/text.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "com/module.h"
#include "common/guids.h"
#include "http_component/http_handle.h"
#include "ipc/http_proxy_stub.h"
#include "ipc/server.h"
#include "ipc/wire.h"
#include "platform/paths.h"

namespace zv::http {
namespace {

std::string ActivationFile() {
  return XdgDataHome() + "/dbus-1/services/" + ipc::kHttpBusName + ".service";
}

// Counts idle time and quits the loop once it reaches `idle`; any change of
// the object count starts the wait again.
class IdleWatch {
 public:
  IdleWatch(ipc::BusLoop& loop, ipc::ObjectServer& server, std::chrono::milliseconds idle)
      : loop_(loop), server_(server), idle_(idle) {
    // The observer runs on whatever thread changes the count. It only records the count and bumps
    // `changes_`, so the watcher can tell a change from a timeout.
    SetModuleLockObserver([this](std::int64_t count) {
      std::lock_guard lock(mu_);
      count_ = count;
      ++changes_;
      cv_.notify_all();
    });
    thread_ = std::thread([this] { Watch(); });
  }
  // Stops and joins the thread before removing the observer, so no callback can reach the members
  // after they go away.
  ~IdleWatch() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
      cv_.notify_all();
    }
    thread_.join();
    SetModuleLockObserver(nullptr);
  }

 private:
  void Watch() {
    std::unique_lock lock(mu_);
    while (!stop_) {
      std::uint64_t seen = changes_;
      bool idle_now = count_ == 0;
      // Example with idle 5000 ms: the count drops to 0, the next pass begins with idle_now true,
      // and if nothing changes for 5000 ms the wait times out and the server quits. With no object
      // ever created, it quits 5 s after start.
      bool changed = cv_.wait_for(lock, idle_, [&] { return stop_ || changes_ != seen; });
      if (!changed && idle_now) {
        // Stop and Quit run on the loop thread through Post, not on the watcher thread. Returning
        // afterwards makes the post happen only once.
        loop_.Post([this] {
          server_.Stop();
          loop_.Quit();
        });
        return;
      }
    }
  }

  ipc::BusLoop& loop_;
  ipc::ObjectServer& server_;
  std::chrono::milliseconds idle_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::int64_t count_ = 0;
  std::uint64_t changes_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    // A bare word such as "RegServer" has no '-' or '/' and is skipped. The first recognised word,
    // in argument order, decides.
    if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
    std::string_view word = std::string_view(a).substr(1);
    if (EqualsIgnoreCase(word, "UnregServer")) return Command::kUnregister;
    if (EqualsIgnoreCase(word, "RegServer")) return Command::kRegister;
  }
  return Command::kServe;
}

int RegisterServer(bool install) {
  std::error_code ec;
  std::string file = ActivationFile();
  if (!install) {
    std::filesystem::remove(file, ec);
    return ec ? 1 : 0;
  }
  // Errors creating the directory are ignored; success is judged by the stream state after close.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  out << "[D-BUS Service]\nName=" << ipc::kHttpBusName << "\nExec=" << ExecutableDirectory() << "/UrlCourier"
      << " -Embedding\n";
  out.close();
  return out ? 0 : 1;
}

int Serve(std::chrono::milliseconds idle) {
  ipc::RegisterHttpInterfaces();
  auto loop = ipc::BusLoop::Connect();
  // Exit codes: 3 when the bus cannot be reached, 4 when the name cannot be taken, 0 after the
  // loop quits.
  if (!loop) return 3;
  ipc::ObjectServer server(*loop);
  server.RegisterClass(CLSID_CHttpHandle, &CHttpHandle::Create);
  IdleWatch watch(*loop, server, idle);
  if (!server.Start(ipc::kHttpBusName)) return 4;
  loop->Run();
  return 0;
}

}  // namespace zv::http
