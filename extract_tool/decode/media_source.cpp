/*
 * Opens a media file with libavformat, keeps its best audio stream and hands out packets of that
 * stream alone. Open must succeed before the other methods give anything; each checks fmt_ and
 * stream_ and otherwise answers -1, false or kReadFailed. The file's start time, kept as
 * origin_us_, turns positions counted from zero into the stream's own time for seeking.
 */
#include "extract_tool/decode/media_source.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zv {

MediaSource::~MediaSource() { avformat_close_input(&fmt_); }

DecodeStatus MediaSource::Open(const std::string& path) {
  // Reopening first closes any earlier file and forgets its stream, so a failed Open leaves no
  // stale stream behind for ReadPacket.
  avformat_close_input(&fmt_);
  stream_ = nullptr;
  if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0) return DecodeStatus::kOpenFailed;
  if (avformat_find_stream_info(fmt_, nullptr) < 0) return DecodeStatus::kOpenFailed;
  int index = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return DecodeStatus::kNoAudio;
  // Other streams get AVDISCARD_ALL so the demuxer can drop them; ReadPacket still skips any of
  // their packets that come through.
  for (unsigned i = 0; i < fmt_->nb_streams; ++i)
    fmt_->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  stream_ = fmt_->streams[index];
  origin_us_ = fmt_->start_time == AV_NOPTS_VALUE ? 0 : fmt_->start_time;
  return DecodeStatus::kOk;
}

std::int64_t MediaSource::duration_us() const {
  if (!fmt_) return -1;
  // The container's duration comes first, then the stream's own, rescaled from its time base to
  // microseconds: 441000 in 1/44100 gives 10000000.
  if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) return fmt_->duration;
  if (stream_ && stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0)
    return av_rescale_q(stream_->duration, stream_->time_base, AVRational{1, AV_TIME_BASE});
  return -1;
}

bool MediaSource::Seek(std::int64_t position_us) {
  if (!fmt_) return false;
  // A file starting at 1400000 us and sought to 2 s aims at 3400000; with INT64_MIN as the lower
  // bound the seek lands at or before it.
  const std::int64_t target = origin_us_ + position_us;
  return avformat_seek_file(fmt_, -1, INT64_MIN, target, target, 0) >= 0;
}

DecodeStatus MediaSource::ReadPacket(AVPacket* packet, bool* eof) {
  *eof = false;
  if (!fmt_ || !stream_) return DecodeStatus::kReadFailed;
  for (;;) {
    int err = av_read_frame(fmt_, packet);
    if (err == AVERROR_EOF) {
      *eof = true;
      return DecodeStatus::kOk;
    }
    if (err < 0) {
      // A damaged tail counts as the end, as players treat it.
      if (fmt_->pb && avio_feof(fmt_->pb)) {
        *eof = true;
        return DecodeStatus::kOk;
      }
      return DecodeStatus::kReadFailed;
    }
    if (packet->stream_index == stream_->index) return DecodeStatus::kOk;
    // A packet of another stream is released before the next read, so the caller's packet holds
    // only audio.
    av_packet_unref(packet);
  }
}

}  // namespace zv
