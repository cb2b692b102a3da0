#include "ui/core/similarity.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

TEST(Similarity, Table) {
  struct Case {
    std::string a, b;
    std::size_t n;
    float want;
  } cases[] = {
      {"", "abc", 2, 0.0f},
      {"abc", "", 2, 0.0f},
      {"abc", "abc", 0, 0.0f},
      {"abc", "abc", 2, 1.0f},
      {"abcd", "abce", 2, 4.0f / 6.0f},     // ab, bc shared out of 3 + 3
      {"abcd", "wxyz", 2, 0.0f},
      // Each piece of b is matched once: "aaaa" has 3 "aa", "aa" only 1.
      {"aaaa", "aa", 2, 2.0f * 1 / (3 + 1)},
      {"aa", "aaaa", 2, 2.0f * 1 / (1 + 3)},
      // A text shorter than a piece: contained or not, weighed by length.
      {"a", "xay", 2, 1.0f / 3.0f},
      {"a", "xyz", 2, 0.0f},
      {"a", "a", 2, 1.0f},
      {"xay", "a", 2, 1.0f / 3.0f},
      {"b", "a", 2, 0.0f},
      // Bytes, not characters: "周杰伦" and "周杰" share the 2-byte pieces of 周杰.
      {"周杰伦", "周杰", 2, 2.0f * 5 / (8 + 5)},
      {"abc", "abd", 1, 2.0f * 2 / (3 + 3)},
      {"abcdef", "abcxef", 3, 2.0f * 1 / (4 + 4)},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Similarity(c.a, c.b, c.n), c.want) << c.a << " / " << c.b << " n=" << c.n;
  }
}

TEST(Similarity, ConvincingAtTheDefaultThreshold) {
  // The popup threshold is 0.8: a retagged file is convincing, a file that
  // already carries the recognised values is not.
  EXPECT_LT(Similarity("Track 01", "晴天", 2), 0.8f);
  EXPECT_GE(Similarity("Love Story", "Love Story", 2), 0.8f);
  EXPECT_GE(Similarity("Love Story (Live)", "Love Story Live", 2), 0.8f);
}

}  // namespace
}  // namespace zv
