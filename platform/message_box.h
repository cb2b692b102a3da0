// Message boxes for processes that have no window of their own: the box is
// shown by the zv-msgbox helper program, whose exit code is the button the
// user chose. With ZORVAN_MSGBOX=auto:<button> in the environment (tests,
// headless runs) the helper opens no window, logs the box to
// $ZORVAN_MSGBOX_LOG and answers with that button.
#pragma once

#include <string>
#include <vector>

namespace zv {

// Button sets (the low four bits of the type).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons (bits 4 to 7).
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows the box and waits for the answer: the id of the chosen button, or
// 0 when the box could not be shown (no helper, unknown button set).
int MessageBox(const std::string& text, const std::string& caption, unsigned type);

// The helper's arguments for a box, after the program name; empty for a
// button set the helper does not offer.
std::vector<std::string> MessageBoxArguments(const std::string& text, const std::string& caption, unsigned type);

}  // namespace zv
