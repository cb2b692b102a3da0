// The sources whose work was cancelled: a source is ended from its
// EndRecognize until its next request. Tags compare exactly.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class EndedSources {
 public:
  void Add(std::string_view tag);
  bool Contains(std::string_view tag) const;
  // True when the tag was present.
  bool Erase(std::string_view tag);

 private:
  mutable std::mutex mu_;
  std::vector<std::string> tags_;
};

}  // namespace zv
