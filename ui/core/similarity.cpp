#include "ui/core/similarity.h"

#include <unordered_map>

namespace zv {
namespace {

float ContainedShort(std::string_view shorter, std::string_view longer) {
  if (longer.find(shorter) == std::string_view::npos) return 0.0f;
  return 1.0f / static_cast<float>(longer.size() - shorter.size() + 1);
}

}  // namespace

float Similarity(std::string_view a, std::string_view b, std::size_t n) {
  if (a.empty() || b.empty() || n == 0) return 0.0f;
  if (a.size() < n && a.size() <= b.size()) return ContainedShort(a, b);
  if (b.size() < n && b.size() <= a.size()) return ContainedShort(b, a);
  // Both texts are at least n bytes long from here on.
  const std::size_t pieces_a = a.size() - n + 1;
  const std::size_t pieces_b = b.size() - n + 1;

  // The pieces of b as a multiset; each match takes one occurrence away.
  std::unordered_map<std::string_view, std::size_t> pool;
  pool.reserve(pieces_b);
  for (std::size_t i = 0; i < pieces_b; ++i) ++pool[b.substr(i, n)];

  std::size_t matches = 0;
  for (std::size_t i = 0; i < pieces_a; ++i) {
    auto it = pool.find(a.substr(i, n));
    if (it != pool.end() && it->second > 0) {
      --it->second;
      ++matches;
    }
  }
  return 2.0f * static_cast<float>(matches) / static_cast<float>(pieces_a + pieces_b);
}

}  // namespace zv
