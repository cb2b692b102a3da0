// The zv-msgbox command line and its headless answer, apart from any window:
//   zv-msgbox --text T --caption C --buttons ok|okcancel|abortretryignore|
//             yesnocancel|yesno|retrycancel [--icon info|warning|error|question]
// The exit code is the id of the chosen button (IDOK 1, IDCANCEL 2, IDABORT 3,
// IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7), 0 when no box could be shown.
#pragma once

#include <optional>
#include <string>

namespace zv {

struct MsgBoxRequest {
  std::string text;
  std::string caption;
  std::string buttons = "ok";
  std::string icon;  // empty: none
};

// Parses argv[1..]; false and `*error` on an unknown option, a missing value
// or an unknown button set or icon.
bool ParseMsgBoxArgs(int argc, const char* const* argv, MsgBoxRequest* request, std::string* error);

// The id of a button name ("ok", "cancel", "abort", "retry", "ignore",
// "yes", "no") or of a number 1..7; 0 otherwise.
int ButtonId(const std::string& name);

// The log line of a box: text, caption and buttons separated by tabs; in
// the texts a line break is written \n, a carriage return \r and a tab \t,
// so that a box is always one line.
std::string MsgBoxLogLine(const MsgBoxRequest& request);

// With ZORVAN_MSGBOX=auto:<button> (`mode`), appends the box to `log_path`
// (when set) and gives the answer; nullopt when `mode` asks for a window.
// An unknown button gives 0.
std::optional<int> AnswerHeadless(const MsgBoxRequest& request, const char* mode, const char* log_path);

}  // namespace zv
