// Hooks TagLib's parsing of Latin-1 fields so that legacy GBK texts read as
// Chinese, and its writing of ID3v1 so that it keeps what Latin-1 can hold.
#pragma once

#include <taglib/tstring.h>

namespace zv {

// Installs the handlers once per process; later calls do nothing. Every
// TagLib use of the process goes through them afterwards.
void InstallLegacyTextHandlers();

// Decodes a text that TagLib read as Latin-1 without asking the handlers
// (TagLib 1.13 does so for an ID3v1 comment of 30 bytes, without a track
// number) as the handlers would have. A text the handlers already decoded
// comes back unchanged.
TagLib::String RedecodeLatin1(const TagLib::String& text);

}  // namespace zv
