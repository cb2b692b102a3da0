/*
 * Maps each KeyFamily to its base key text and to the TagFields member that holds its value; the
 * subject has a key but no member.
 */
#include "tags/tag_fields.h"

namespace zv {

std::string_view FamilyKey(KeyFamily family) {
  switch (family) {
    case KeyFamily::kTitle: return "INAM";
    case KeyFamily::kArtist: return "IART";
    case KeyFamily::kAlbum: return "IPRD";
    case KeyFamily::kComment: return "ICMT";
    case KeyFamily::kDate: return "ICRD";
    case KeyFamily::kTrack: return "TRACK";
    case KeyFamily::kGenre: return "IGNR";
    case KeyFamily::kSubject: return "ISBJ";
  }
  // Reached only for a value outside the enum, which gets the empty key.
  return {};
}

std::string* FieldOf(TagFields* fields, KeyFamily family) {
  switch (family) {
    case KeyFamily::kTitle: return &fields->title;
    case KeyFamily::kArtist: return &fields->artist;
    case KeyFamily::kAlbum: return &fields->album;
    case KeyFamily::kComment: return &fields->comment;
    case KeyFamily::kDate: return &fields->date;
    case KeyFamily::kTrack: return &fields->track;
    case KeyFamily::kGenre: return &fields->genre;
    case KeyFamily::kSubject: return nullptr;
  }
  return nullptr;
}

const std::string* FieldOf(const TagFields* fields, KeyFamily family) {
  // The const overload reuses the non-const one; that one only takes a member's address and writes
  // nothing through it.
  return FieldOf(const_cast<TagFields*>(fields), family);
}

}  // namespace zv
