// The kind of a song file, as the number the tag routines work with.
#pragma once

#include <string_view>

namespace zv {

enum FileKind : int {
  kKindUnknown = 0,
  kKindMp3 = 1,
  kKindWav = 2,     // RIFF INFO tags
  kKindAvi = 3,     // RIFF INFO tags; known by name, but no file of it loads
  kKindOgg = 4,     // Ogg Vorbis
  kKindWma = 5,     // ASF
  kKindApe = 7,     // Monkey's Audio
  kKindMp4 = 8,     // MP4 audio
};

// The kind a file's name says it is, by its extension without regard to
// ASCII case; kKindUnknown for any other name.
FileKind FileKindOfPath(std::string_view path);

}  // namespace zv
