// Counts lookups per user identifier and day; a user who has used up the
// day's number is refused until the next day (UTC).
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace zv {

class DailyLimit {
 public:
  // `limit` 0 means no limit.
  explicit DailyLimit(int limit) : limit_(limit) {}

  // Counts one lookup of `user` at `now`; false when the day's number was
  // already used up (the lookup is then not counted).
  bool Allow(const std::string& user, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  int limit() const { return limit_; }

 private:
  int limit_;
  std::mutex mu_;
  long day_ = -1;
  std::map<std::string, int> used_;
};

}  // namespace zv
