// A stage that keeps only the last `capacity` sample frames of what flows
// through it, in constant memory, and hands them on when asked: for "the
// last seconds of a source" when the source's length is not known ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "extract_tool/decode/audio_consumer.h"

namespace zv {

class TailBuffer : public AudioConsumer {
 public:
  TailBuffer(int channels, std::size_t capacity_frames);

  bool Consume(const std::int16_t* samples, std::size_t frames) override;
  // Frames held (at most the capacity).
  std::size_t size() const { return size_; }
  // Delivers the held frames, oldest first, and empties the buffer. Returns
  // what the consumer answered.
  bool Flush(AudioConsumer* consumer);

 private:
  int channels_;
  std::size_t capacity_;
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0;  // frame index of the oldest frame
  std::size_t size_ = 0;
};

}  // namespace zv
