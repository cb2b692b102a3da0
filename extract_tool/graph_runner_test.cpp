/*
 * Table test of FitWindow in 100-ns units: a 35 to 42 s window against long, exact, short and
 * unknown-length sources, plus cases without a stop and with a negative start.
 */
#include "extract_tool/graph_runner.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

constexpr std::int64_t kS = 10000000;  // one second in 100-ns units

TEST(FitWindow, TakesTheWantedPartOrTheLastPartOfAShortSource) {
  struct Case {
    const char* what;
    std::int64_t start, stop, duration;
    SourceWindow expected;
  };
  // "Ends at the start" has duration equal to the start, so the last 7 s, 28 to 35 s, is taken;
  // unknown length with a stop sets tail, but without a stop there is no length to keep, so tail
  // stays false.
  const Case cases[] = {
      {"long source", 35 * kS, 42 * kS, 300 * kS, {35 * kS, 42 * kS, false}},
      {"exactly long enough", 35 * kS, 42 * kS, 42 * kS, {35 * kS, 42 * kS, false}},
      {"40 s: from 35 s to the end", 35 * kS, 42 * kS, 40 * kS, {35 * kS, 40 * kS, false}},
      {"ends at the start", 35 * kS, 42 * kS, 35 * kS, {28 * kS, 35 * kS, false}},
      {"30 s: the last 7 s", 35 * kS, 42 * kS, 30 * kS, {23 * kS, 30 * kS, false}},
      {"5 s: all of it", 35 * kS, 42 * kS, 5 * kS, {0, 5 * kS, false}},
      {"length unknown", 35 * kS, 42 * kS, -1, {35 * kS, 42 * kS, true}},
      {"length unknown, no stop", 35 * kS, -1, -1, {35 * kS, -1, false}},
      {"no stop", 35 * kS, -1, 300 * kS, {35 * kS, 300 * kS, false}},
      {"negative start", -5 * kS, 2 * kS, 300 * kS, {0, 2 * kS, false}},
  };
  for (const Case& c : cases) {
    SourceWindow w = FitWindow(c.start, c.stop, c.duration);
    EXPECT_EQ(w.start, c.expected.start) << c.what;
    EXPECT_EQ(w.stop, c.expected.stop) << c.what;
    EXPECT_EQ(w.tail, c.expected.tail) << c.what;
  }
}

}  // namespace
}  // namespace zv
