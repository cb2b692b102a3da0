// Where FFmpeg's own log goes. By default nothing is printed: the programs
// own their standard output and error.
#pragma once

#include <cstdio>

namespace zv {

// Sends FFmpeg's log lines of verbose level and above to `file` (which must
// stay open until the log is switched again), or discards them all when
// `file` is null.
void SetFfmpegLogFile(std::FILE* file);

}  // namespace zv
