/*
 * Builds and splits the keys of tag values. A key is a family's base name from FamilyKey followed
 * by the suffix of a tag kind. MakeKey and ParseKey invert each other over the listed families and
 * kinds.
 */
#include "tags/tag_keys.h"

namespace zv {

std::string_view TagKindSuffix(TagKind kind) {
  switch (kind) {
    case TagKind::kBare: return "";
    case TagKind::kId3v1: return "_v1";
    case TagKind::kId3v2: return "_v2";
    case TagKind::kRiff: return "_rmp";
    case TagKind::kApe: return "_APE";
  }
  // An enum value outside the five kinds falls through to an empty view, which is the same suffix
  // as kBare.
  return {};
}

std::string MakeKey(KeyFamily family, TagKind kind) {
  std::string key(FamilyKey(family));
  key += TagKindSuffix(kind);
  return key;
}

bool ParseKey(std::string_view key, KeyFamily* family, TagKind* kind) {
  constexpr KeyFamily kFamilies[] = {KeyFamily::kTitle,   KeyFamily::kArtist, KeyFamily::kAlbum,
                                     KeyFamily::kComment, KeyFamily::kDate,   KeyFamily::kTrack,
                                     KeyFamily::kGenre,   KeyFamily::kSubject};
  constexpr TagKind kKinds[] = {TagKind::kBare, TagKind::kId3v1, TagKind::kId3v2, TagKind::kRiff,
                                TagKind::kApe};
  for (KeyFamily f : kFamilies) {
    const std::string_view base = FamilyKey(f);
    // Families are tried in array order. The first family whose base starts the key and leaves an
    // exact suffix wins; for example, "INAM_v2" gives kTitle with the rest "_v2".
    if (key.substr(0, base.size()) != base) continue;
    const std::string_view rest = key.substr(base.size());
    for (TagKind k : kKinds) {
      // The suffix must match exactly, including case, so "INAM_ape" or "INAMx" matches nothing
      // and the search moves on to the next family.
      if (rest == TagKindSuffix(k)) {
        *family = f;
        *kind = k;
        return true;
      }
    }
  }
  return false;
}

}  // namespace zv
