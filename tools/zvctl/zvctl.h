// zvctl: drives the service from the command line. Output is tab-separated;
// the exit code is 0 for S_OK, 1 for S_FALSE and 2 for any failure.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zv {

int ZvctlMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zv
