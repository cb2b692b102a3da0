// A single-threaded loop over one bus connection: it serves incoming calls
// one at a time and runs tasks posted from other threads, like the message
// loop of a single-threaded apartment.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct sd_bus;

namespace zv::ipc {

class BusLoop {
 public:
  // Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS). nullptr (and
  // `*error`) when there is no bus.
  static std::unique_ptr<BusLoop> Connect(std::string* error = nullptr);
  ~BusLoop();
  BusLoop(const BusLoop&) = delete;
  BusLoop& operator=(const BusLoop&) = delete;

  sd_bus* bus() { return bus_; }
  std::string UniqueName() const;
  // Takes a well-known name; false when another connection owns it.
  bool RequestName(const std::string& name);
  void ReleaseName(const std::string& name);

  // Runs `task` on the loop's thread. Safe from any thread.
  void Post(std::function<void()> task);
  // Serves until Quit. Quit is safe from any thread and from inside a task.
  void Run();
  void Quit();
  bool OnLoopThread() const;

 private:
  BusLoop(sd_bus* bus, int wake_fd) : bus_(bus), wake_fd_(wake_fd) {}
  void RunPosted();

  sd_bus* bus_;
  int wake_fd_;
  std::mutex mu_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<bool> quit_{false};
  std::atomic<unsigned long> loop_thread_{0};
};

}  // namespace zv::ipc
