/*
 * Keeps the newest capacity_ frames in a ring of interleaved samples. Consume writes after the
 * newest held frame, wrapping at the array's end, and moves head_ past overwritten frames; Flush
 * hands out the held frames oldest first in at most two runs and empties the ring.
 */
#include "extract_tool/decode/tail_buffer.h"

#include <algorithm>
#include <cstring>

namespace zv {

TailBuffer::TailBuffer(int channels, std::size_t capacity_frames)
    : channels_(channels), capacity_(capacity_frames), ring_(capacity_frames * static_cast<std::size_t>(channels)) {}

bool TailBuffer::Consume(const std::int16_t* samples, std::size_t frames) {
  if (capacity_ == 0) return true;
  if (frames >= capacity_) {  // only the newest capacity frames can stay
    // Capacity 5 and 12 frames: the first 7 are skipped, the last 5 copied.
    samples += (frames - capacity_) * channels_;
    frames = capacity_;
  }
  std::size_t tail = (head_ + size_) % capacity_;
  for (std::size_t left = frames; left > 0;) {
    std::size_t n = std::min(left, capacity_ - tail);
    std::memcpy(&ring_[tail * channels_], samples, n * channels_ * sizeof(std::int16_t));
    samples += n * channels_;
    left -= n;
    tail = (tail + n) % capacity_;
  }
  const std::size_t total = size_ + frames;
  // Capacity 5, head 0, size 4, then 3 more: total 7, so head moves to 2 and size stays 5.
  if (total > capacity_) head_ = (head_ + total - capacity_) % capacity_;
  size_ = std::min(total, capacity_);
  return true;
}

bool TailBuffer::Flush(AudioConsumer* consumer) {
  bool ok = true;
  // The first run goes from head_ to the array's end or to the newest frame; any rest starts at
  // index 0.
  const std::size_t first = std::min(size_, capacity_ - head_);
  if (first) ok = consumer->Consume(&ring_[head_ * channels_], first);
  if (ok && size_ > first) ok = consumer->Consume(ring_.data(), size_ - first);
  head_ = size_ = 0;
  return ok;
}

}  // namespace zv
