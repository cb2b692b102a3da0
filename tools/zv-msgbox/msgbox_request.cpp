/*
 * Turns zv-msgbox's command line into a MsgBoxRequest and, in headless mode, answers it without
 * any UI. ParseMsgBoxArgs fills the request. AnswerHeadless then checks the mode string: if it
 * starts with "auto:", it appends MsgBoxLogLine to the log and returns ButtonId of the rest.
 * Otherwise it returns nullopt, and the caller shows a real box.
 */
#include "tools/zv-msgbox/msgbox_request.h"

#include <cstring>
#include <fstream>

namespace zv {

namespace {

bool OneOf(const std::string& v, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (v == n) return true;
  return false;
}

// Tab, CR and LF are turned into two-character escapes, so each logged request stays on one line
// with its three fields separated by tabs.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Reads options in pairs from argv[1]. No arguments succeeds with the defaults, and a repeated
// option overwrites the earlier one. The first bad option or value stops parsing with an error.
// For example, "--text hi --icon" fails with "missing value for --icon".
bool ParseMsgBoxArgs(int argc, const char* const* argv, MsgBoxRequest* request, std::string* error) {
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      *error = "missing value for " + option;
      return false;
    }
    const std::string value = argv[i + 1];
    if (option == "--text") {
      request->text = value;
    } else if (option == "--caption") {
      request->caption = value;
    } else if (option == "--buttons") {
      if (!OneOf(value, {"ok", "okcancel", "abortretryignore", "yesnocancel", "yesno", "retrycancel"})) {
        *error = "unknown buttons: " + value;
        return false;
      }
      request->buttons = value;
    } else if (option == "--icon") {
      if (!OneOf(value, {"info", "warning", "error", "question"})) {
        *error = "unknown icon: " + value;
        return false;
      }
      request->icon = value;
    } else {
      *error = "unknown option: " + option;
      return false;
    }
  }
  return true;
}

// A name gives its 1-based position: "cancel" gives 2, "no" gives 7. A single digit from 1 to 7 is
// taken as is, so "7" gives 7. Anything else, such as "8" or "", gives 0.
int ButtonId(const std::string& name) {
  static const char* const kNames[] = {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  for (int i = 0; i < 7; ++i)
    if (name == kNames[i]) return i + 1;
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '7') return name[0] - '0';
  return 0;
}

std::string MsgBoxLogLine(const MsgBoxRequest& request) {
  return Escape(request.text) + "\t" + Escape(request.caption) + "\t" + request.buttons + "\n";
}

// sizeof kAuto - 1 is 5, the prefix length without the terminator. A null mode or another prefix
// returns nullopt. A log is written only for a non-empty path, appended and flushed on each call.
// "auto:cancel" returns 2, and "auto:" alone returns 0.
std::optional<int> AnswerHeadless(const MsgBoxRequest& request, const char* mode, const char* log_path) {
  static constexpr char kAuto[] = "auto:";
  if (!mode || std::strncmp(mode, kAuto, sizeof kAuto - 1) != 0) return std::nullopt;
  if (log_path && *log_path) {
    std::ofstream log(log_path, std::ios::binary | std::ios::app);
    log << MsgBoxLogLine(request) << std::flush;
  }
  return ButtonId(mode + sizeof kAuto - 1);
}

}  // namespace zv
