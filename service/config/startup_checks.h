// What the service's start-up thread does once: check the connection to the
// registration server, refresh the server lists and start the updater.
#pragma once

#include <chrono>
#include <cstddef>

namespace zv {

inline constexpr std::size_t kMaxServerListBody = std::size_t(1) << 20;  // 1 MiB
inline constexpr std::chrono::milliseconds kSelectionWait{10000};

// Fetches svr.img, picks the fastest recognition and update servers and
// writes them into zvc.img. Failures are logged and change nothing.
void ServerListRefresh();

// The connection check ("/u/ms?s="), then ServerListRefresh and the updater
// update/Patchling (a missing updater is not an error).
void RunStartupChecks();

}  // namespace zv
