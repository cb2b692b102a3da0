// The tag reader over corrupt song files. The first byte chooses the file
// name's extension (MP3 or WMA); the rest is the file. Seeds are real small
// files made by run.sh.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/records.h"
#include "tags/tag_reader.h"
#include "tests/fuzz/fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* kNames[] = {"song.mp3", "song.wma", "song.MP3", "song.txt"};
  std::string path = zv::fuzz::FuzzHome::Get() / kNames[data[0] % 4];
  zv::fuzz::WriteBytes(path, data + 1, size - 1);
  zv::TagInfo info;
  zv::TagReader reader;
  reader.Inspect(path, &info);
  zv::MusicInfo song{};
  zv::CopyFileFields(reader.Read(path), &song);
  return 0;
}
