// zvtag: reads and writes the tags of song files from the command line.
//
//   zvtag read FILE
//   zvtag write FILE [--title T] [--artist A] [--album B] [--comment C]
//
// "read" prints kind=, tagkinds= and the seven fields as key=value lines;
// "write" writes as saving a corrected song does (date, track and genre
// cleared; a field left out keeps the value "read" shows).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zv {

// Exit code of a usage error.
inline constexpr int kZvtagUsage = 64;

// Runs zvtag with `args` (without the program name). Returns the exit code:
// for "read" 0 or the load error number, for "write" the write result
// (negative results wrap to 252 and 251, as exit codes do).
int RunZvtag(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zv
