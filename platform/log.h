// Diagnostic log channels. Each channel has a file label and takes a level
// (0 information, 2 error) and a printf-style message. By default every
// message is discarded; with ZORVAN_LOG=DIR set, a channel appends its lines
// to DIR/<file name of its label>, so a user or developer can follow a run.
#pragma once

#include <mutex>
#include <string>

namespace zv {

inline constexpr int kLogInfo = 0;
inline constexpr int kLogError = 2;

class LogChannel {
 public:
  explicit LogChannel(std::string label) : label_(std::move(label)) {}
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  void SetLabel(std::string label);
  std::string Label() const;

  void Log(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

 private:
  mutable std::mutex mu_;
  std::string label_;
};

// The service's four channels.
LogChannel& AgentLog();
LogChannel& QueueLog();
LogChannel& DbLog();
LogChannel& CommonLog();

}  // namespace zv
