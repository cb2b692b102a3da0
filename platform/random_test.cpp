/*
 * Draws 200 numbers from 1 to 6 and expects all six to appear, checks the bounds 1 and 0, and
 * expects two full-range draws to differ.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace zv {
namespace {

TEST(Random, NumbersStayInRangeAndVary) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 200; ++i) {
    auto n = RandomNumber(6);
    ASSERT_TRUE(n);
    EXPECT_GE(*n, 1u);
    EXPECT_LE(*n, 6u);
    seen.insert(*n);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(RandomNumber(1), 1u);
  EXPECT_EQ(RandomNumber(0), std::nullopt);
  EXPECT_NE(RandomNumber(UINT64_MAX), RandomNumber(UINT64_MAX));
}

}  // namespace
}  // namespace zv
