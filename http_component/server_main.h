// The UrlCourier program: serves CHttpHandle objects on the session bus and
// ends a while after its last object is released.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zv::http {

inline constexpr std::chrono::milliseconds kIdleShutdown{5000};

// What the command line asks for: words introduced by '-' or '/', compared
// without regard to case.
enum class Command { kServe, kRegister, kUnregister };
Command ParseCommandLine(const std::vector<std::string>& args);

// Writes (or removes) the bus activation file that starts this program on
// demand. Returns the process exit code.
int RegisterServer(bool install);

// Serves until the server has had no object for `idle`. Returns the exit code.
int Serve(std::chrono::milliseconds idle = kIdleShutdown);

}  // namespace zv::http
