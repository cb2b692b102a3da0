/*
 * Shows message boxes by running the zv-msgbox helper. MessageBoxArguments turns the type bits
 * into command-line flags, and MessageBox runs the helper with them, waits for it and maps its
 * exit code to a button id.
 */
#include "platform/message_box.h"

#include <unistd.h>

#include <chrono>

#include "platform/paths.h"
#include "platform/process.h"

namespace zv {

namespace {

constexpr const char kHelper[] = "zv-msgbox";

// The helper installed beside the running program, else the one on PATH.
std::string HelperPath() {
  std::string beside = ExecutableDirectory() + "/" + kHelper;
  // When no executable helper sits beside the program, the bare name is used so the helper is
  // found on PATH.
  return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string(kHelper);
}

}  // namespace

std::vector<std::string> MessageBoxArguments(const std::string& text, const std::string& caption, unsigned type) {
  static const char* const kButtons[] = {"ok", "okcancel", "abortretryignore", "yesnocancel", "yesno", "retrycancel"};
  // The low nibble indexes kButtons, so values 6 to 15 give no arguments. For example, MB_YESNO |
  // MB_ICONWARNING = 0x34 gives buttons 4, "yesno", and icon 0x30, "warning".
  const unsigned buttons = type & 0xF;
  if (buttons >= std::size(kButtons)) return {};
  std::vector<std::string> args = {"--text", text, "--caption", caption, "--buttons", kButtons[buttons]};
  // An icon nibble of 0, or of 0x50 and above, adds no --icon.
  switch (type & 0xF0) {
    case MB_ICONERROR: args.insert(args.end(), {"--icon", "error"}); break;
    case MB_ICONQUESTION: args.insert(args.end(), {"--icon", "question"}); break;
    case MB_ICONWARNING: args.insert(args.end(), {"--icon", "warning"}); break;
    case MB_ICONINFORMATION: args.insert(args.end(), {"--icon", "info"}); break;
    default: break;
  }
  return args;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  std::vector<std::string> args = MessageBoxArguments(text, caption, type);
  if (args.empty()) return 0;
  ProcessOptions options;
  options.argv = {HelperPath()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  auto helper = Process::Start(options);
  // A helper that cannot start, or that does not end by exiting, answers 0.
  if (!helper || helper->Wait(std::chrono::milliseconds(-1)) != WaitResult::kExited) return 0;
  const int code = helper->ExitCode().value_or(0);
  // Exit codes outside IDOK..IDNO, such as 0, 8 or 255, become 0.
  return code >= IDOK && code <= IDNO ? code : 0;
}

}  // namespace zv
