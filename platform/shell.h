// Opening files and folders with the desktop's default program (xdg-open).
#pragma once

#include <string>

namespace zv {

// Starts the opener without waiting; false when it cannot be started or the
// path does not exist. The opener program is $ZORVAN_OPENER when set (tests),
// else xdg-open.
bool ShellOpen(const std::string& path, const std::string& working_dir = "");

}  // namespace zv
