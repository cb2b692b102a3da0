// The recognition fields of a song, as the catalogue keeps them and as they
// fill a task record. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "common/records.h"

namespace zv {

struct SongInfo {
  std::int32_t songid = 0;
  std::int32_t artistid = 0;
  std::string title;
  std::string artist;
  std::string album;
  std::string artisttype;
  std::string lang;
  std::string corp;
  std::string year;
  std::string provider;  // infoProvider

  bool operator==(const SongInfo&) const = default;
};

// Copies the fields into the record's recognition fields, each cut to its
// field (never splitting a UTF-8 character) and NUL-terminated.
void FillRecognition(const SongInfo& song, RecoTagInfo* rec);

// Copies `text` into a fixed field of `size` bytes: at most size - 1 bytes,
// cut at a character boundary, the rest zero.
void CopyText(char* field, std::size_t size, const std::string& text);

}  // namespace zv
