// Stands in for the desktop UI in tests: owns the main window and appends
// every message it receives to $ZV_FAKE_UI_LOG as "msg wparam lparam
// sent|posted". With ZV_FAKE_UI_HANG set, a sent message never returns.
// A second copy ends at once, as the real UI does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ipc/window.h"

int main() {
  const char* log = std::getenv("ZV_FAKE_UI_LOG");
  bool hang = std::getenv("ZV_FAKE_UI_HANG") != nullptr;
  auto host = zv::ipc::WindowHost::Create(
      "Zorvan Velmora", [&](unsigned msg, zv::ipc::WPARAM w, zv::ipc::LPARAM l, bool sent) {
        if (log) {
          if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%u %llu %lld %s\n", msg, static_cast<unsigned long long>(w),
                         static_cast<long long>(l), sent ? "sent" : "posted");
            std::fclose(f);
          }
        }
        if (sent && hang) std::this_thread::sleep_for(std::chrono::hours(1));
        return zv::ipc::LRESULT{1};
      });
  if (!host) return 1;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
