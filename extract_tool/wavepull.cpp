#include "extract_tool/wavepull.h"

#include "extract_tool/decode/ffmpeg_log.h"
#include "extract_tool/extract_runner.h"
#include "platform/text.h"

namespace zv {

namespace {

// The clip's format: 44 100 Hz, quality 5, CBR, MPEG-1, 64 kbit/s.
constexpr Mp3Settings kClipSettings{44100, 0, 5, MP3_MODE_CBR, MPEG_VERSION_1, 64, 0};

// FFmpeg's log file of a debug run; closed when the run is over.
class LogFile {
 public:
  explicit LogFile(bool open) : file_(open ? std::fopen(kWavepullLogFile, "a") : nullptr) {
    SetFfmpegLogFile(file_);
  }
  ~LogFile() {
    SetFfmpegLogFile(nullptr);
    if (file_) std::fclose(file_);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

 private:
  std::FILE* file_;
};

bool Readable(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int WavepullMain(int argc, const char* const* argv, std::FILE* out) {
  if (argc < 3) {
    std::fprintf(out, kWavepullUsage, argc > 0 ? argv[0] : "Wavepull");
    std::fputs(kWavepullUsageDebug, out);
    std::fflush(out);
    return kWavepullFailed;
  }
  const bool debug = argc == 4 && EqualsIgnoreCase(argv[3], "-D");
  LogFile log(debug);

  ExtractRunner runner;
  runner.SetSettings(kClipSettings);
  runner.SetDebug(debug, out);
  if (Readable(argv[1])) runner.RenderFile(argv[1]);
  // A destination that does not fit is refused, so the build fails cleanly.
  runner.SetDestination(argv[2]);
  runner.SetWindow(kWavepullStartMs, kWavepullStopMs);

  std::fputs(kWavepullStarting, out);
  std::fflush(out);
  const bool ok = runner.Run();
  if (ok) {
    std::fprintf(out, kWavepullSucceeded, static_cast<unsigned long>(runner.ElapsedMs()));
  } else {
    runner.DiscardOutput();
    std::fputs(kWavepullFailedText, out);
  }
  std::fflush(out);
  return ok ? kWavepullOk : kWavepullFailed;
}

}  // namespace zv
