// Reads the title, artist, album and the other values of a song file.
#pragma once

#include <string>

#include "common/records.h"
#include "tags/tag_fields.h"

namespace zv {

// What a file says about itself: its kind, the MP3 tag kinds it carries and
// the values of the tag read.
struct TagInfo {
  int kind = 0;
  unsigned tag_kinds = 0;
  TagFields fields;
};

class TagReader {
 public:
  // The values of `path`'s tags; all empty when the file cannot be read.
  // An MP3 file is read from exactly one of its tags, preferring APE, then
  // ID3v2, then ID3v1; a WMA file from its own attributes; other kinds give
  // nothing.
  TagFields Read(const std::string& path) const;

  // Read() with the file's kind and tag kinds, and the load result: 0, or
  // the error number of a file that could not be loaded (info then empty).
  int Inspect(const std::string& path, TagInfo* info) const;
};

// Copies the first 127 bytes of the title and the artist and the first 255
// of the album (never splitting a character) into the record's
// FileTitle, FileArtist and FileAlbum.
void CopyFileFields(const TagFields& fields, MusicInfo* song);
void CopyFileFields(const TagFields& fields, RecoTagInfo* task);

}  // namespace zv
