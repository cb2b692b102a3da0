/*
 * Keeps a mutex-guarded list of source tags without duplicates: Add skips a tag already present,
 * Erase removes it, and Contains compares exactly.
 */
#include "service/agent/ended_sources.h"

#include <algorithm>

namespace zv {

void EndedSources::Add(std::string_view tag) {
  std::lock_guard lk(mu_);
  if (std::find(tags_.begin(), tags_.end(), tag) == tags_.end()) tags_.emplace_back(tag);
}

bool EndedSources::Contains(std::string_view tag) const {
  std::lock_guard lk(mu_);
  return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

bool EndedSources::Erase(std::string_view tag) {
  std::lock_guard lk(mu_);
  return std::erase(tags_, tag) > 0;
}

}  // namespace zv
