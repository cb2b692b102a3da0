// Keys of tag values. A key is a family's base name ("INAM"), followed in
// MP3 files by the suffix of the tag kind that holds the value ("INAM_v2").
// Other files use the bare base name.
#pragma once

#include <string>
#include <string_view>

#include "tags/tag_fields.h"

namespace zv {

// The kinds of tag an MP3 file can carry, as bits of its tag-kind set.
enum Mp3TagBits : unsigned {
  kTagId3v1 = 0x01,
  kTagId3v2 = 0x02,
  kTagRiff = 0x04,  // RIFF-wrapped MP3: never reported, see TagFile
  kTagApeV1 = 0x100,
  kTagApeV2 = 0x200,
  kTagApe = kTagApeV1 | kTagApeV2,
};

enum class TagKind { kBare, kId3v1, kId3v2, kRiff, kApe };

// "_v1", "_v2", "_rmp", "_APE"; empty for kBare.
std::string_view TagKindSuffix(TagKind kind);

// FamilyKey(family) + TagKindSuffix(kind).
std::string MakeKey(KeyFamily family, TagKind kind);

// Splits a key into its family and tag kind; false for an unknown key.
bool ParseKey(std::string_view key, KeyFamily* family, TagKind* kind);

}  // namespace zv
