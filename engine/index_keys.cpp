/*
 * Turns a fingerprint into index keys with their word positions, dropping each word whose key
 * repeats the one before.
 */
#include "engine/index_keys.h"

namespace zv {

std::vector<KeyAt> AllKeys(const FingerprintItems& items) {
  std::vector<KeyAt> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::uint32_t key = IndexKey(items[i]);
    if (i > 0 && key == IndexKey(items[i - 1])) continue;
    out.push_back({key, static_cast<std::uint32_t>(i)});
  }
  return out;
}

std::vector<KeyAt> SpreadKeys(const FingerprintItems& items, std::size_t limit) {
  std::vector<KeyAt> all = AllKeys(items);
  if (all.size() <= limit || limit == 0) return all;
  std::vector<KeyAt> out;
  out.reserve(limit);
  // Picks evenly spaced entries: 300 keys with limit 128 take indices 0, 2, ..., 297.
  for (std::size_t i = 0; i < limit; ++i) out.push_back(all[i * all.size() / limit]);
  return out;
}

}  // namespace zv
