// The BeginRecognize parameter text, as any bus client may send it. Every
// item is taken below a small private folder of songs and other files, so a
// scan stays small and never leaves it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "service/agent/request_parser.h"
#include "tests/fuzz/fuzz_home.h"

namespace {

const std::string& SongFolder() {
  static const std::string folder = [] {
    std::string root = zv::fuzz::FuzzHome::Get() / "songs";
    for (const char* d : {"", "/a", "/a/b", "/Empty", "/a/b/deep.mp3"})
      std::filesystem::create_directories(root + d);
    for (const char* f : {"/x.mp3", "/y.WMA", "/z.txt", "/a/one.mp3", "/a/b/two.wma", "/a/b/c.Mp3"}) {
      static const std::uint8_t kByte = 0;
      zv::fuzz::WriteBytes(root + f, &kByte, 1);
    }
    return root;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.find("..") != std::string_view::npos) return 0;
  // Items start after a '|': each one is put below the song folder.
  std::string param;
  for (char c : in) {
    param += c;
    if (c == '|') param.append(SongFolder()).append("/");
  }
  std::size_t limit = size % 7;
  zv::ParsedRequest r = zv::ParseRecognizeParam(param, limit);
  if (r.tasks.size() > limit + 1 && !zv::IsShowCommand(r.command)) std::abort();
  return 0;
}
