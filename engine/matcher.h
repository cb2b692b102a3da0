// Scoring a query fingerprint against a stored one: the bit error rate over
// the words that overlap at an alignment, and the best alignment near a
// guessed offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fingerprint.h"

namespace zv {

// A match is accepted when at most MaxBitErrorRate(overlap) of the compared
// bits differ. Unrelated songs differ in 40 to 50 % of their bits over a
// whole song, but a few seconds of two of them can come as close as 30 %;
// the same song through a lossy encoder, a cut or noise differs in 0 to
// 20 %. So short overlaps must agree more closely than long ones.
inline constexpr double kMaxBerShort = 0.20;   // up to kMinOverlap words
inline constexpr double kMaxBerLong = 0.30;    // from kLongOverlap words on
inline constexpr std::size_t kLongOverlap = 440;
// The overlap needed for a verdict, in words (about 5 s); a shorter
// fingerprint must overlap wholly and be at least kMinItems long.
inline constexpr std::size_t kMinOverlap = 40;
inline constexpr std::size_t kMinItems = 24;

struct Alignment {
  int offset = 0;            // stored word index = query word index + offset
  std::size_t overlap = 0;   // words compared
  double ber = 1.0;          // bit error rate over them; 1 when nothing was compared
};

// The bit error rate of `query` against `stored` at `offset`.
Alignment ScoreAt(const FingerprintItems& query, const FingerprintItems& stored, int offset);

// The best alignment with an offset in [center - radius, center + radius]
// among those with enough overlap (see kMinOverlap); ber 1 when none has.
Alignment BestAlignment(const FingerprintItems& query, const FingerprintItems& stored, int center,
                        int radius);

// The bit error rate allowed over `overlap` words.
double MaxBitErrorRate(std::size_t overlap);

// Whether an alignment is good enough to call the two the same song.
bool IsMatch(const Alignment& a);

// The overlap that an alignment of fingerprints of these lengths needs.
std::size_t RequiredOverlap(std::size_t query_len, std::size_t stored_len);

}  // namespace zv
