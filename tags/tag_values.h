// The value of one key family in each kind of tag TagLib offers. Values are
// UTF-8; setting the empty text removes the value.
#pragma once

#include <string>
#include <string_view>

#include "tags/tag_fields.h"

namespace TagLib {
class PropertyMap;
namespace ID3v1 { class Tag; }
namespace ID3v2 { class Tag; }
namespace APE { class Tag; }
namespace RIFF::Info { class Tag; }
}  // namespace TagLib

namespace zv {

std::string Id3v1Value(const TagLib::ID3v1::Tag& tag, KeyFamily family);
void SetId3v1Value(TagLib::ID3v1::Tag* tag, KeyFamily family, std::string_view value);

// Whether an ID3v1 tag stores `value` so that it reads back unchanged: short
// Latin-1 text without surrounding blanks, a year of up to four digits, a
// track number from 1 to 255, a genre of the ID3v1 list.
bool Id3v1CanHold(KeyFamily family, std::string_view value);

std::string Id3v2Value(const TagLib::ID3v2::Tag& tag, KeyFamily family);
void SetId3v2Value(TagLib::ID3v2::Tag* tag, KeyFamily family, std::string_view value);

std::string ApeValue(const TagLib::APE::Tag& tag, KeyFamily family);
void SetApeValue(TagLib::APE::Tag* tag, KeyFamily family, std::string_view value);

// RIFF INFO chunks are named by the base keys themselves ("INAM").
std::string InfoValue(const TagLib::RIFF::Info::Tag& tag, KeyFamily family);
void SetInfoValue(TagLib::RIFF::Info::Tag* tag, KeyFamily family, std::string_view value);

// Any other format, through TagLib's property names (TITLE, TRACKNUMBER...).
std::string PropertyValue(const TagLib::PropertyMap& map, KeyFamily family);
void SetPropertyValue(TagLib::PropertyMap* map, KeyFamily family, std::string_view value);

}  // namespace zv
