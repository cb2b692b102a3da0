// Wavepull: cuts the audio from 35 s to 42 s out of a media file into an MP3
// file (44 100 Hz, MPEG-1 layer III, 64 kbit/s CBR, quality 5).
//
//   Wavepull <SourceFile> <DestFile> [-D]
//
// Exit codes: 0 the clip was written; -1 a usage error or a failed
// conversion. -100 ("DirectX too old") is reserved for callers that know it
// and is never given here. A source shorter than 35 s gives its last 7 s
// (all of it when it is shorter); a source of 35 to 42 s gives 35 s to its
// end. Everything is printed to standard output; with -D also the steps,
// a message box before the run, and FFmpeg's log in "Converter.log" in the
// current directory.
#pragma once

#include <cstdio>

namespace zv {

inline constexpr int kWavepullOk = 0;
inline constexpr int kWavepullFailed = -1;
inline constexpr int kWavepullDirectXTooOld = -100;

inline constexpr char kWavepullUsage[] = "Usage: %s <SourceFile> <DestFile> [-D]\n";
inline constexpr char kWavepullUsageDebug[] = "\t-D: means Debug. If specified, will print debug information.\n";
inline constexpr char kWavepullStarting[] = "开始转换，请等待...\n";
inline constexpr char kWavepullSucceeded[] = "\n转换成功，用了%lu毫秒。";
inline constexpr char kWavepullDirectXFailed[] = "\n转换失败！DirectX版本太低\n";
inline constexpr char kWavepullFailedText[] = "\n转换失败！\n";

inline constexpr char kWavepullLogFile[] = "Converter.log";
inline constexpr long kWavepullStartMs = 35000;
inline constexpr long kWavepullStopMs = 42000;

// The program: arguments as main() gets them, messages to `out`.
int WavepullMain(int argc, const char* const* argv, std::FILE* out);

}  // namespace zv
