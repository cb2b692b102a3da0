// Texts that older Chinese software wrote as GBK bytes into fields that are
// declared Latin-1 (ID3v1, ID3v2 frames with encoding 0). Such a field is
// read as the Chinese text it is; every other field stays Latin-1.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// True when `bytes` is valid GBK holding at least one double-byte
// character. Says nothing about whether Latin-1 is the likelier reading.
bool IsGbkText(std::string_view bytes);

// True when `bytes` reads naturally as Latin-1 text: its non-ASCII bytes
// stand alone, or in pairs of accented letters inside a word ("Canção").
// Chinese text in GBK gives runs of non-ASCII bytes two per character.
bool IsPlausibleLatin1(std::string_view bytes);

// The UTF-8 text of a field declared Latin-1: GBK when IsGbkText and not
// IsPlausibleLatin1, Latin-1 otherwise.
std::string DecodeLegacyText(std::string_view bytes);

// The UTF-8 text of GBK `bytes`; false when they are not GBK.
bool GbkToUtf8(std::string_view bytes, std::string* out);

}  // namespace zv
