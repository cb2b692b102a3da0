/*
 * Wraps one sd-bus session connection and an eventfd into a single-threaded loop. Run dispatches
 * bus messages one per sd_bus_process call. Between them it drains a mutex-guarded queue of tasks
 * that Post appends from any thread. Post and Quit both write to the eventfd, so a poll sleeping
 * in Run wakes up. Run records its thread so that OnLoopThread can answer, and Connect must
 * succeed before anything else is used.
 */
#include "ipc/loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zv::ipc {

std::unique_ptr<BusLoop> BusLoop::Connect(std::string* error) {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    if (error) *error = std::string("cannot connect to the session bus: ") + std::strerror(-r);
    return nullptr;
  }
  // Non-blocking, so RunPosted's read returns at once even when no write raised the counter. The
  // counter adds up writes, so several Posts need only one read.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    // The bus is closed and released here, because the caller gets nothing that would own it.
    sd_bus_flush_close_unref(bus);
    if (error) *error = "eventfd failed";
    return nullptr;
  }
  return std::unique_ptr<BusLoop>(new BusLoop(bus, fd));
}

BusLoop::~BusLoop() {
  sd_bus_flush_close_unref(bus_);
  ::close(wake_fd_);
}

std::string BusLoop::UniqueName() const {
  const char* name = nullptr;
  if (sd_bus_get_unique_name(bus_, &name) < 0 || !name) return {};
  return name;
}

bool BusLoop::RequestName(const std::string& name) {
  return sd_bus_request_name(bus_, name.c_str(), 0) >= 0;
}

void BusLoop::ReleaseName(const std::string& name) {
  sd_bus_release_name(bus_, name.c_str());
  sd_bus_flush(bus_);
}

void BusLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lk(mu_);
    tasks_.push_back(std::move(task));
  }
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
}

void BusLoop::Quit() {
  quit_ = true;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
}

bool BusLoop::OnLoopThread() const { return loop_thread_ == pthread_self(); }

void BusLoop::RunPosted() {
  std::uint64_t v;
  // One read resets the eventfd counter to zero whatever number of writes came before. Tasks
  // posted after it write again and wake the next poll.
  [[maybe_unused]] auto n = ::read(wake_fd_, &v, sizeof v);
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lk(mu_);
      if (tasks_.empty()) return;
      // The task is moved out and run after the lock is dropped, so a task may Post more tasks
      // without deadlocking on mu_. Those tasks run in the same drain.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void BusLoop::Run() {
  loop_thread_ = pthread_self();
  while (!quit_) {
    // One message at a time; drain what is queued before sleeping.
    int r = sd_bus_process(bus_, nullptr);
    if (r < 0) break;  // connection lost
    if (r > 0) {
      RunPosted();  // posted tasks must not starve behind a busy bus
      continue;
    }
    // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC deadline in microseconds, or UINT64_MAX
    // for none. Example: a deadline of 5,000,500 and now of 5,000,000 gives (500+999)/1000 = 1 ms.
    // Rounding up keeps poll from waking early and spinning.
    std::uint64_t usec = UINT64_MAX;
    sd_bus_get_timeout(bus_, &usec);
    int timeout = -1;
    if (usec != UINT64_MAX) {
      timespec ts{};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      std::uint64_t now = std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
      timeout = usec <= now ? 0 : static_cast<int>((usec - now + 999) / 1000);
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                     {wake_fd_, POLLIN, 0}};
    r = ::poll(fds, 2, timeout);
    // EINTR just goes round the loop again.
    if (r < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) RunPosted();
  }
  // Tasks posted before Quit still run. Resetting quit_ and loop_thread_ lets Run be called again.
  RunPosted();
  sd_bus_flush(bus_);
  loop_thread_ = 0;
  quit_ = false;
}

}  // namespace zv::ipc
