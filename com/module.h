// The count that keeps a server process alive: live exported objects plus
// references held by queued work. The process watches it and ends a while
// after it has dropped to zero.
#pragma once

#include <cstdint>
#include <functional>

namespace zv {

void ModuleLock();
void ModuleUnlock();
std::int64_t ModuleLockCount();
// Called (on the thread that made the change) whenever the count changes.
void SetModuleLockObserver(std::function<void(std::int64_t count)> observer);

}  // namespace zv
