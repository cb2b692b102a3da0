/*
 * Counts each user's allowed lookups in a map that is emptied whenever a call falls on a new UTC
 * day.
 */
#include "tools/zv-server/daily_limit.h"

namespace zv {

bool DailyLimit::Allow(const std::string& user, std::chrono::system_clock::time_point now) {
  if (limit_ <= 0) return true;
  // Whole days since the system clock's epoch. For example, hours 1 and 23 of a day share a
  // number, while hour 25 gives the next one.
  long day = static_cast<long>(std::chrono::floor<std::chrono::days>(now).time_since_epoch().count());
  std::lock_guard lk(mu_);
  // The first call, or any call on a later day, forgets every user's count.
  if (day != day_) {
    used_.clear();
    day_ = day;
  }
  int& used = used_[user];
  // A refused lookup leaves the count at the limit and does not raise it.
  if (used >= limit_) return false;
  ++used;
  return true;
}

}  // namespace zv
