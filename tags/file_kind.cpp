/*
 * Maps a path to a FileKind by its extension. Everything up to the last '/' is dropped, and the
 * rest is matched against a fixed table.
 */
#include "tags/file_kind.h"

#include "platform/text.h"

namespace zv {

FileKind FileKindOfPath(std::string_view path) {
  struct Entry {
    std::string_view ext;
    FileKind kind;
  };
  constexpr Entry kEntries[] = {
      {".mp3", kKindMp3}, {".mp2", kKindMp3}, {".wav", kKindWav}, {".avi", kKindAvi},
      {".ogg", kKindOgg}, {".wma", kKindWma}, {".asf", kKindWma}, {".ape", kKindApe},
      {".m4a", kKindMp4}, {".mp4", kKindMp4},
  };
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& e : kEntries) {
    // The name must be longer than the extension, so a file called just ".mp3" is kKindUnknown.
    if (name.size() > e.ext.size() && EndsWithIgnoreCase(name, e.ext)) return e.kind;
  }
  return kKindUnknown;
}

}  // namespace zv
