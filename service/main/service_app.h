// The service process: start-up by kind (user, auto-run, bus activation,
// registration), the single-instance rule, the installer offer, serving the
// classes on the bus one call at a time, and the delayed shutdown once no
// object and no queued task is left.
#pragma once

#include <chrono>
#include <string>


namespace zv {

struct ServiceTimings {
  std::chrono::milliseconds idle_before_exit{5000};
  std::chrono::milliseconds ui_poll{200};
  int ui_polls = 50;
  // A bus-started copy that never gets an object ends after this long.
  std::chrono::milliseconds unused_bus_start{30000};
};

inline constexpr char kServiceMutexName[] = "Brevant_ZvVelmora_2006-5-1";

// Runs the service for `command_line` (program path and arguments joined by
// spaces) and returns the process exit code.
int RunService(const std::string& command_line, const ServiceTimings& timings = {});


}  // namespace zv
