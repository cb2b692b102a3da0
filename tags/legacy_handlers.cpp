#include "tags/legacy_handlers.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>

#include <mutex>
#include <string_view>

#include "tags/legacy_text.h"

namespace zv {
namespace {

// The text of a field ends at its first NUL, as TagLib's own Latin-1
// reading has it.
TagLib::String Decode(const TagLib::ByteVector& data) {
  std::string_view bytes(data.data(), data.size());
  bytes = bytes.substr(0, bytes.find('\0'));
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return TagLib::String(std::string(bytes), TagLib::String::Latin1);
  return TagLib::String(DecodeLegacyText(bytes), TagLib::String::UTF8);
}

class Id3v1Handler : public TagLib::ID3v1::StringHandler {
 public:
  // Gets the whole fixed-size field, padded with NULs or blanks.
  TagLib::String parse(const TagLib::ByteVector& data) const override {
    return Decode(data).stripWhiteSpace();
  }

  // ID3v1 holds Latin-1 only; a character it cannot hold becomes '?'. The
  // writer adds an ID3v2 tag whenever that happens, so nothing is lost.
  TagLib::ByteVector render(const TagLib::String& s) const override {
    TagLib::ByteVector out;
    for (auto it = s.begin(); it != s.end(); ++it) {
      const wchar_t c = *it;
      out.append(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
  }
};

class Id3v2Latin1Handler : public TagLib::ID3v2::Latin1StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override { return Decode(data); }
};

}  // namespace

TagLib::String RedecodeLatin1(const TagLib::String& text) {
  TagLib::ByteVector bytes;
  for (auto it = text.begin(); it != text.end(); ++it) {
    if (*it > 0xFF) return text;  // decoded already: not Latin-1 any more
    bytes.append(static_cast<char>(*it));
  }
  return Decode(bytes).stripWhiteSpace();
}

void InstallLegacyTextHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const Id3v1Handler v1;
    static const Id3v2Latin1Handler v2;
    TagLib::ID3v1::Tag::setStringHandler(&v1);
    TagLib::ID3v2::Tag::setLatin1StringHandler(&v2);
  });
}

}  // namespace zv
