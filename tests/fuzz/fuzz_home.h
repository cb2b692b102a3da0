// A private home for the fuzz targets: a temporary folder registered as the
// installation home in a temporary registry, created once per process and
// removed at exit. Nothing a target does reaches the user's own files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/registry_names.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace zv::fuzz {

class FuzzHome {
 public:
  static FuzzHome& Get() {
    static FuzzHome home;
    return home;
  }
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }

 private:
  FuzzHome() {
    std::filesystem::create_directories(dir_ / "registry");
    std::filesystem::create_directories(dir_ / "Data");
    std::filesystem::create_directories(dir_ / "face");
    ::setenv("ZORVAN_REGISTRY", (dir_ / "registry").c_str(), 1);
    ::unsetenv("ZORVAN_LOG");
    std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
    if (RegWriteString(key, reg::kHomeValue, dir_.path()) != RegResult::kOk) std::abort();
  }
  testing::TempDir dir_;
};

// Writes `bytes` to `path` whole, replacing what was there.
inline void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Splits the input at the first `sep` byte: the text before it and the rest.
inline std::string_view TakeUntil(std::string_view* rest, char sep) {
  std::size_t at = rest->find(sep);
  std::string_view head = rest->substr(0, at);
  rest->remove_prefix(at == std::string_view::npos ? rest->size() : at + 1);
  return head;
}

}  // namespace zv::fuzz
