// The resampling stage: decoded frames of any sample format, rate and
// channel layout become 16-bit interleaved PCM of one fixed format.
#pragma once

#include <cstdint>
#include <vector>

#include "extract_tool/decode/audio_consumer.h"
#include "extract_tool/decode/decode_status.h"

struct AVFrame;
struct SwrContext;

namespace zv {

class PcmConverter {
 public:
  explicit PcmConverter(PcmFormat out) : out_(out) {}
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  const PcmFormat& format() const { return out_; }

  // Converts `count` sample frames of `frame` starting at frame `offset`,
  // appending to `out`. A change of the input format mid-stream is followed.
  DecodeStatus Convert(const AVFrame* frame, int offset, int count, std::vector<std::int16_t>* out);
  // Appends what the rate conversion still holds back.
  DecodeStatus Drain(std::vector<std::int16_t>* out);

 private:
  bool Configure(const AVFrame* frame);
  DecodeStatus Run(const std::uint8_t** in, int count, std::vector<std::int16_t>* out);

  PcmFormat out_;
  SwrContext* swr_ = nullptr;
  int in_format_ = -1;
  int in_rate_ = 0;
  int in_channels_ = 0;
  std::uint64_t in_mask_ = 0;
};

}  // namespace zv
