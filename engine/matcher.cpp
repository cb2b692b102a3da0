/*
 * Counts differing bits between two fingerprints at an offset, searches a window of offsets for
 * the lowest rate, and judges it against a limit that loosens with overlap.
 */
#include "engine/matcher.h"

#include <algorithm>
#include <bit>

namespace zv {

std::size_t RequiredOverlap(std::size_t query_len, std::size_t stored_len) {
  return std::min({kMinOverlap, query_len, stored_len});
}

Alignment ScoreAt(const FingerprintItems& query, const FingerprintItems& stored, int offset) {
  Alignment a;
  a.offset = offset;
  const long qn = static_cast<long>(query.size());
  const long sn = static_cast<long>(stored.size());
  // Only indices valid in both are compared: query 100 words, stored 80, offset -5 gives i from 5
  // to 85, overlap 80.
  long begin = std::max(0L, -static_cast<long>(offset));
  long end = std::min(qn, sn - offset);
  if (end <= begin) return a;
  std::uint64_t errors = 0;
  for (long i = begin; i < end; ++i) errors += std::popcount(query[i] ^ stored[i + offset]);
  a.overlap = static_cast<std::size_t>(end - begin);
  a.ber = static_cast<double>(errors) / (32.0 * static_cast<double>(a.overlap));
  return a;
}

Alignment BestAlignment(const FingerprintItems& query, const FingerprintItems& stored, int center,
                        int radius) {
  Alignment best;
  const std::size_t need = RequiredOverlap(query.size(), stored.size());
  for (int off = center - radius; off <= center + radius; ++off) {
    Alignment a = ScoreAt(query, stored, off);
    // Strict < keeps the earliest of equally good offsets; overlap 0 is skipped even when empty
    // input makes need 0.
    if (a.overlap < need || a.overlap == 0) continue;
    if (a.ber < best.ber) best = a;
  }
  return best;
}

double MaxBitErrorRate(std::size_t overlap) {
  if (overlap <= kMinOverlap) return kMaxBerShort;
  if (overlap >= kLongOverlap) return kMaxBerLong;
  // Linear between the two limits: overlap 240 gives t 0.5 and a limit of 0.25.
  double t = static_cast<double>(overlap - kMinOverlap) / static_cast<double>(kLongOverlap - kMinOverlap);
  return kMaxBerShort + t * (kMaxBerLong - kMaxBerShort);
}

bool IsMatch(const Alignment& a) { return a.overlap >= kMinItems && a.ber <= MaxBitErrorRate(a.overlap); }

}  // namespace zv
