// Writes a corrected song's values into its file.
#pragma once

#include <string>
#include <string_view>

#include "common/records.h"
#include "tags/tag_fields.h"

namespace zv {

inline constexpr int kWriteCopyFailed = -4;  // the source could not be copied to the target
inline constexpr int kWriteLoadFailed = -5;  // the target could not be loaded

class TagWriter {
 public:
  // Copies `source` to `target` when the two paths differ, then writes
  // `fields` into every tag the target carries; an empty field clears its
  // value. An MP3 file without any tag gets an ID3v1 and an ID3v2 tag; one
  // whose only tag is ID3v1 also gets an ID3v2 tag when a value does not fit
  // ID3v1 as it is (non-Latin-1 text, more than 30 bytes...), so nothing is
  // lost. A read-only target is written all the same, and its permissions
  // are restored afterwards whatever the outcome.
  //
  // Returns 0 on success, kWriteCopyFailed, kWriteLoadFailed, or the save's
  // error number (kErrorSharingViolation when another program has the file
  // in use, see tag_file.h).
  int Write(const std::string& source, const std::string& target, const TagFields& fields) const;
};

// The values the saving routine writes for `song`: its recognised title,
// artist and album and its comment; date, track and genre empty, so that
// saving clears them.
TagFields SaveFieldsOf(const MusicInfo& song);

// The message the UI shows for a Write() result.
std::string_view WriteResultMessage(int result);

}  // namespace zv
