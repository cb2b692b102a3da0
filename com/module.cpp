/*
 * A process-wide lock count guarded by one mutex. Each change copies the observer while holding
 * the lock and calls it after releasing the lock.
 */
#include "com/module.h"

#include <mutex>

namespace zv {
namespace {
std::mutex g_mu;
std::int64_t g_count = 0;
std::function<void(std::int64_t)> g_observer;

void Change(int delta) {
  std::function<void(std::int64_t)> observer;
  std::int64_t now;
  {
    std::lock_guard lk(g_mu);
    g_count += delta;
    now = g_count;
    observer = g_observer;
  }
  // Calling outside the lock lets the observer call ModuleLockCount or SetModuleLockObserver
  // without deadlocking.
  if (observer) observer(now);
}
}  // namespace

void ModuleLock() { Change(+1); }
void ModuleUnlock() { Change(-1); }

std::int64_t ModuleLockCount() {
  std::lock_guard lk(g_mu);
  return g_count;
}

void SetModuleLockObserver(std::function<void(std::int64_t)> observer) {
  std::lock_guard lk(g_mu);
  g_observer = std::move(observer);
}

}  // namespace zv
