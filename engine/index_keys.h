// The keys under which fingerprints are indexed. A key is the top 20 bits of
// a fingerprint word: those bits survive re-encoding and noise far more
// often than the whole word. A stored song is indexed at every word; a
// query looks up a spread of its words first and all of them only when that
// finds nothing, which keeps lookups short without missing a stored song
// that is only a short part of the query.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fingerprint.h"

namespace zv {

inline constexpr int kKeyBits = 20;
// Words a first lookup pass asks for at most.
inline constexpr std::size_t kQuickKeys = 128;

inline std::uint32_t IndexKey(std::uint32_t word) { return word >> (32 - kKeyBits); }

struct KeyAt {
  std::uint32_t key;
  std::uint32_t pos;  // word position in the fingerprint
};

// Every key of `items`, leaving out a word whose key repeats the previous
// word's (a held sound or silence adds nothing).
std::vector<KeyAt> AllKeys(const FingerprintItems& items);

// At most `limit` of AllKeys, spread evenly over the fingerprint.
std::vector<KeyAt> SpreadKeys(const FingerprintItems& items, std::size_t limit);

}  // namespace zv
