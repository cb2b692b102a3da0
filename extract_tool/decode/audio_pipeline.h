// The decoding chain of one media file: source (demuxer) -> decoder ->
// converter to 16-bit interleaved PCM -> an AudioConsumer. It runs as fast
// as decoding goes (no real-time clock), in slices so that the caller can
// report progress, and delivers a window of the source exact to the sample:
// it seeks near the window's start and discards what lies before it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract_tool/decode/audio_consumer.h"
#include "extract_tool/decode/audio_decoder.h"
#include "extract_tool/decode/decode_status.h"
#include "extract_tool/decode/media_source.h"
#include "extract_tool/decode/pcm_converter.h"

struct AVFrame;
struct AVPacket;

namespace zv {

struct DecodeOptions {
  int sample_rate = 0;  // 0: the source's rate
  int channels = 0;     // 0: the source's, with more than two mixed down to stereo; else 1 or 2
};

class AudioPipeline {
 public:
  enum class PumpResult { kMore, kDone, kFailed };

  AudioPipeline();
  ~AudioPipeline();
  AudioPipeline(const AudioPipeline&) = delete;
  AudioPipeline& operator=(const AudioPipeline&) = delete;

  DecodeStatus Open(const std::string& path, const DecodeOptions& options = {});
  // The PCM format delivered, known after Open.
  PcmFormat format() const { return converter_ ? converter_->format() : PcmFormat{}; }
  // Length of the source in microseconds; -1 unknown. For some files it is
  // an estimate: the stream may end earlier.
  std::int64_t duration_us() const { return source_.duration_us(); }

  // Delivers only the PCM from `start_us` to `stop_us` (-1: to the end),
  // counted from the start of the source; seeks there. Call before Pump.
  void SetWindow(std::int64_t start_us, std::int64_t stop_us);

  // Decodes and delivers until `budget` has passed or the delivery is over
  // (window done, end of the source, or the consumer declined).
  PumpResult Pump(AudioConsumer* consumer, std::chrono::milliseconds budget);
  // The failure after kFailed.
  DecodeStatus status() const { return status_; }

  // How far decoding has reached in the source, in microseconds; -1 before
  // the first frame.
  std::int64_t position_us() const { return position_us_; }
  // Sample frames handed to the consumer so far.
  std::int64_t delivered_frames() const { return delivered_; }
  // Whether the source ended before the window was done.
  bool reached_end() const { return reached_end_; }

 private:
  bool Step(AudioConsumer* consumer);  // false when the delivery is over
  bool HandleFrame(AudioConsumer* consumer);
  bool Deliver(AudioConsumer* consumer);
  bool Finish(AudioConsumer* consumer);

  MediaSource source_;
  AudioDecoder decoder_;
  std::unique_ptr<PcmConverter> converter_;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<std::int16_t> pcm_;

  std::int64_t start_us_ = 0;
  std::int64_t stop_us_ = -1;
  std::int64_t next_us_ = 0;  // expected start of the next frame when it carries no time stamp
  std::int64_t position_us_ = -1;
  std::int64_t delivered_ = 0;
  bool eof_sent_ = false;
  bool done_ = false;
  bool reached_end_ = false;
  bool declined_ = false;
  DecodeStatus status_ = DecodeStatus::kOk;
};

// Decodes `path` from `start_us` for at most `max_duration_us` (-1: to the
// end) into `consumer`, in one call.
DecodeStatus DecodeAudio(const std::string& path, const DecodeOptions& options, std::int64_t start_us,
                         std::int64_t max_duration_us, AudioConsumer* consumer);

}  // namespace zv
