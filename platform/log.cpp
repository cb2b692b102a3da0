/*
 * Implements the log channels. The label is guarded by a mutex shared by SetLabel, Label and Log,
 * and Log reads ZORVAN_LOG on every call, so setting the variable takes effect without a restart.
 */
#include "platform/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zv {

void LogChannel::SetLabel(std::string label) {
  std::lock_guard lk(mu_);
  label_ = std::move(label);
}

std::string LogChannel::Label() const {
  std::lock_guard lk(mu_);
  return label_;
}

void LogChannel::Log(int level, const char* fmt, ...) {
  const char* dir = std::getenv("ZORVAN_LOG");
  if (!dir || !*dir) return;  // the default sink discards
  // Longer messages are cut to 4095 bytes by vsnprintf.
  char msg[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);

  // The lock is held while the file is opened, written and closed, so concurrent lines of one
  // channel do not interleave.
  std::lock_guard lk(mu_);
  std::string name = label_;
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string path = std::string(dir) + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  // Each line reads: local time, [pid], level, message.
  std::fprintf(f, "%s [%d] %d %s\n", stamp, static_cast<int>(getpid()), level, msg);
  std::fclose(f);
}

LogChannel& AgentLog() {
  static LogChannel c("C:/agent.log");
  return c;
}
LogChannel& QueueLog() {
  static LogChannel c("C:/queue.log");
  return c;
}
LogChannel& DbLog() {
  static LogChannel c("C:/db.log");
  return c;
}
LogChannel& CommonLog() {
  static LogChannel c("C:/common.log");
  return c;
}

}  // namespace zv
