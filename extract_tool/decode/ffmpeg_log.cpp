/*
 * Sends FFmpeg's log lines to a file set at run time, or silences them. The callback reads the
 * file pointer atomically, then formats and writes each line under a mutex and flushes it at once.
 */
#include "extract_tool/decode/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace zv {

namespace {

std::atomic<std::FILE*> g_log_file{nullptr};
std::mutex g_log_mu;

void ToFile(void* avcl, int level, const char* fmt, va_list vl) {
  std::FILE* f = g_log_file.load();
  if (!f || level > av_log_get_level()) return;
  static int print_prefix = 1;  // guarded by g_log_mu, as FFmpeg's own printer does
  char line[1024];
  std::lock_guard lk(g_log_mu);
  av_log_format_line(avcl, level, fmt, vl, line, sizeof line, &print_prefix);
  std::fputs(line, f);
  std::fflush(f);
}

}  // namespace

void SetFfmpegLogFile(std::FILE* file) {
  g_log_file.store(file);
  if (file) {
    av_log_set_level(AV_LOG_VERBOSE);
    av_log_set_callback(ToFile);
  } else {
    // The callback may stay installed; with a null file it returns at once.
    av_log_set_level(AV_LOG_QUIET);
  }
}

}  // namespace zv
