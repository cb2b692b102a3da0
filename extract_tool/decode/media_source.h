// The demuxing stage: opens a media file, picks its audio stream and hands
// out that stream's packets. Every other stream is discarded unread.
#pragma once

#include <cstdint>
#include <string>

#include "extract_tool/decode/decode_status.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace zv {

class MediaSource {
 public:
  MediaSource() = default;
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  DecodeStatus Open(const std::string& path);
  const AVStream* audio_stream() const { return stream_; }

  // Length of the file in microseconds, -1 when unknown.
  std::int64_t duration_us() const;
  // Where positions count from, in the stream's own time (microseconds):
  // the file's start time, or 0.
  std::int64_t origin_us() const { return origin_us_; }

  // Positions the source at or before `position_us` (counted from the
  // origin). False when the file cannot seek; reading then goes on where it was.
  bool Seek(std::int64_t position_us);

  // The next packet of the audio stream. kOk with a packet, kOk and `*eof`
  // at the end, kReadFailed on an error.
  DecodeStatus ReadPacket(AVPacket* packet, bool* eof);

 private:
  AVFormatContext* fmt_ = nullptr;
  AVStream* stream_ = nullptr;
  std::int64_t origin_us_ = 0;
};

}  // namespace zv
