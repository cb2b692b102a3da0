// The values exchanged with a file's tags, and the key family of each.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zv {

// Texts in UTF-8, no length limit of their own; all empty when made.
struct TagFields {
  std::string title;    // "INAM"
  std::string artist;   // "IART"
  std::string album;    // "IPRD"
  std::string comment;  // "ICMT"
  std::string date;     // "ICRD"
  std::string track;    // "TRACK"
  std::string genre;    // "IGNR"

  bool operator==(const TagFields&) const = default;
};

enum class KeyFamily { kTitle, kArtist, kAlbum, kComment, kDate, kTrack, kGenre, kSubject };

// The seven families of TagFields, in the order of the struct.
inline constexpr std::array<KeyFamily, 7> kFieldFamilies = {
    KeyFamily::kTitle,   KeyFamily::kArtist, KeyFamily::kAlbum, KeyFamily::kComment,
    KeyFamily::kDate,    KeyFamily::kTrack,  KeyFamily::kGenre,
};

// The family's base key: "INAM", "IART", "IPRD", "ICMT", "ICRD", "TRACK",
// "IGNR", and "ISBJ" for the subject that only RIFF files carry.
std::string_view FamilyKey(KeyFamily family);

// The field of `fields` that holds `family`; null for the subject.
std::string* FieldOf(TagFields* fields, KeyFamily family);
const std::string* FieldOf(const TagFields* fields, KeyFamily family);

}  // namespace zv
