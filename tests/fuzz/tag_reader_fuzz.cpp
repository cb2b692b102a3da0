// The tag reader and writer over corrupt song files. The first byte chooses
// the file name's extension; the rest is the file. Seeds are small real
// files made by run.sh. A value written into a file that loaded must read
// back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/records.h"
#include "tags/file_kind.h"
#include "tags/tag_reader.h"
#include "tags/tag_writer.h"
#include "tests/fuzz/fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* kNames[] = {"song.mp3", "song.wma", "song.wav", "song.ogg",
                                 "song.ape", "song.m4a", "song.avi", "song.txt"};
  const char* name = kNames[data[0] % 8];
  auto& home = zv::fuzz::FuzzHome::Get();
  std::string path = home / name;
  zv::fuzz::WriteBytes(path, data + 1, size - 1);
  zv::TagInfo info;
  zv::TagReader reader;
  reader.Inspect(path, &info);
  zv::MusicInfo song{};
  zv::CopyFileFields(reader.Read(path), &song);

  zv::TagFields fields;
  fields.title = "新的 Title";
  fields.artist = std::string(200, 'a');
  fields.track = "3";
  std::string target = home / (std::string("out-") + name);
  int rc = zv::TagWriter().Write(path, target, fields);
  zv::FileKind kind = zv::FileKindOfPath(path);
  if (rc == 0 && (kind == zv::kKindMp3 || kind == zv::kKindWma) && reader.Read(target).title != fields.title)
    std::abort();
  return 0;
}
