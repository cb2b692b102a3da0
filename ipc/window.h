// Window messages between processes. The UI's main window is a bus object
// under the name org.zorvan.ZvVelmoraUI; FindWindow asks whether that name
// has an owner, SendMessage waits for the handler's result (with a bound, so
// a hung or dead window cannot wedge the sender) and PostMessage does not.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ipc/loop.h"

namespace zv::ipc {

using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;

// Handle of a found window: the unique bus name of its owner, so a message
// never reaches a later window that took the name meanwhile.
struct HWND {
  std::string owner;
  explicit operator bool() const { return !owner.empty(); }
};

inline constexpr std::chrono::milliseconds kSendMessageBound{60000};

// Finds the top-level window with this title; only the UI's main window
// ("Zorvan Velmora") exists on the bus.
HWND FindWindow(const std::string& title);
std::optional<LRESULT> SendMessage(const HWND& w, unsigned msg, WPARAM wparam, LPARAM lparam,
                                   std::chrono::milliseconds bound = kSendMessageBound);
bool PostMessage(const HWND& w, unsigned msg, WPARAM wparam, LPARAM lparam);

// The window side: owns the window's bus name and calls `handler` for every
// message, one at a time, on its own thread.
class WindowHost {
 public:
  using Handler = std::function<LRESULT(unsigned msg, WPARAM wparam, LPARAM lparam, bool sent)>;
  // nullptr (and `*error`) when the bus is missing or another window owns the name.
  static std::unique_ptr<WindowHost> Create(const std::string& title, Handler handler,
                                            std::string* error = nullptr);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

 private:
  WindowHost() = default;
  std::unique_ptr<BusLoop> loop_;
  Handler handler_;
  struct Slot;
  std::unique_ptr<Slot> slot_;
  std::thread thread_;
};

}  // namespace zv::ipc
