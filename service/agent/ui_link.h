// How the agent reaches the desktop UI: its main window (found by title,
// started when missing) and the service's message boxes. The desktop link
// is the default; tests install a double.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ipc/window.h"

namespace zv {

class UiLink {
 public:
  virtual ~UiLink() = default;
  // Whether the UI's main window exists.
  virtual bool HasWindow() = 0;
  // Finds the window, or starts the UI and waits for its window; false when
  // none appeared.
  virtual bool FindOrStartWindow() = 0;
  virtual void Post(unsigned msg, std::uint64_t wparam) = 0;
  // Sends and waits (with a bound) until the UI has handled the message;
  // false when there is no window or it did not answer.
  virtual bool Send(unsigned msg) = 0;
  // Shows a message box; `ok_cancel` adds a Cancel button. True for OK.
  virtual bool MessageBox(const std::string& text, const std::string& caption, bool ok_cancel) = 0;
};

// The window of the UI program on the session bus and zv-msgbox.
std::unique_ptr<UiLink> MakeDesktopUiLink();

// Starts <home>/ZvVelmoraUI (working directory the home) and waits up to
// `polls` × `interval` for its window; an empty handle when none appeared.
// Returns at once when the program cannot be started.
ipc::HWND StartUi(int polls = 50, std::chrono::milliseconds interval = std::chrono::milliseconds(200));
// Starts the UI without waiting for its window.
void StartUiNoWait();
inline bool StartUiAndWait() { return static_cast<bool>(StartUi()); }

}  // namespace zv
