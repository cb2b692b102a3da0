// The end of a decoding chain: 16-bit interleaved PCM flows into an
// AudioConsumer chunk by chunk, as in a chain of audio stages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// 16-bit signed little-endian interleaved PCM.
struct PcmFormat {
  int sample_rate = 0;
  int channels = 0;
};

class AudioConsumer {
 public:
  virtual ~AudioConsumer() = default;
  // `frames` sample frames (channels samples each). Answering false stops
  // the delivery.
  virtual bool Consume(const std::int16_t* samples, std::size_t frames) = 0;
};

}  // namespace zv
