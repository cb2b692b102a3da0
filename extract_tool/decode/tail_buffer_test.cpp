/*
 * Checks TailBuffer with stereo frames whose left sample is the frame number and right its
 * negation, so both the order of frames and the pairing of channels are verified.
 */
#include "extract_tool/decode/tail_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace zv {
namespace {

struct Collect : AudioConsumer {
  std::vector<std::int16_t> got;
  bool Consume(const std::int16_t* s, std::size_t frames) override {
    // Two samples per frame, matching the stereo buffers under test.
    got.insert(got.end(), s, s + frames * 2);
    return true;
  }
};

// Stereo frames numbered 0..total-1 fed in pieces of the given sizes; the
// buffer must hand on exactly the newest `capacity` of them, in order.
TEST(TailBuffer, KeepsTheNewestFramesInOrder) {
  struct Case {
    std::size_t capacity;
    std::vector<std::size_t> pieces;
  };
  // The cases cover nothing fed, less than, exactly and more than the capacity, one piece larger
  // than it, pieces that wrap the ring, and a capacity of zero that keeps nothing.
  for (const Case& c : {Case{5, {}}, Case{5, {3}}, Case{5, {5}}, Case{5, {2, 2, 2}}, Case{5, {12}},
                        Case{5, {4, 9, 1}}, Case{7, {3, 3, 3, 3, 3}}, Case{0, {4}}}) {
    TailBuffer tail(2, c.capacity);
    std::int16_t next = 0;
    for (std::size_t n : c.pieces) {
      std::vector<std::int16_t> piece;
      for (std::size_t i = 0; i < n; ++i, ++next) piece.insert(piece.end(), {next, static_cast<std::int16_t>(-next)});
      tail.Consume(piece.data(), n);
    }
    const std::size_t keep = std::min<std::size_t>(c.capacity, next);
    EXPECT_EQ(tail.size(), keep);
    Collect out;
    EXPECT_TRUE(tail.Flush(&out));
    ASSERT_EQ(out.got.size(), keep * 2) << c.capacity;
    for (std::size_t i = 0; i < keep; ++i) {
      // Capacity 5 after pieces 4, 9 and 1 (14 frames): keep 5, expected frames 9 to 13.
      EXPECT_EQ(out.got[2 * i], static_cast<std::int16_t>(next - keep + i));
      EXPECT_EQ(out.got[2 * i + 1], -static_cast<std::int16_t>(next - keep + i));
    }
    EXPECT_EQ(tail.size(), 0u);
  }
}

}  // namespace
}  // namespace zv
