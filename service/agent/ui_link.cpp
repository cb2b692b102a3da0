#include "service/agent/ui_link.h"

#include <thread>

#include "common/home_layout.h"
#include "common/messages.h"
#include "ipc/window.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zv {
namespace {

class DesktopUiLink : public UiLink {
 public:
  bool HasWindow() override { return static_cast<bool>(ipc::FindWindow(kMainWindowTitle)); }
  bool FindOrStartWindow() override { return HasWindow() || StartUiAndWait(); }
  void Post(unsigned msg, std::uint64_t wparam) override {
    if (auto w = ipc::FindWindow(kMainWindowTitle)) ipc::PostMessage(w, msg, wparam, 0);
  }
  bool Send(unsigned msg) override {
    auto w = ipc::FindWindow(kMainWindowTitle);
    return w && ipc::SendMessage(w, msg, 0, 0).has_value();
  }
  bool MessageBox(const std::string& text, const std::string& caption, bool ok_cancel) override {
    // A box that could not be shown (0) does not decline the request.
    return ::zv::MessageBox(text, caption, ok_cancel ? MB_OKCANCEL : MB_OK) != IDCANCEL;
  }
};

}  // namespace

std::unique_ptr<UiLink> MakeDesktopUiLink() { return std::make_unique<DesktopUiLink>(); }

namespace {
// The UI program: home + "/" + name, without doubling a separator; started
// hidden with the home as its working directory.
bool StartUiProgram() {
  std::string home = HomeDirectory();
  ProcessOptions options;
  options.argv = {JoinPath(home, home::kUiProgram)};
  options.working_dir = home;
  return Process::StartDetached(options);
}
}  // namespace

ipc::HWND StartUi(int polls, std::chrono::milliseconds interval) {
  if (!StartUiProgram()) return {};
  for (int i = 0; i < polls; ++i) {
    std::this_thread::sleep_for(interval);
    if (auto w = ipc::FindWindow(kMainWindowTitle)) return w;
  }
  return {};
}

void StartUiNoWait() { StartUiProgram(); }

}  // namespace zv
