// Text conversions over any bytes: the legacy GBK reading of tag fields and
// the fixed-field helpers every record goes through.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "tags/legacy_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string utf8;
  if (zv::GbkToUtf8(bytes, &utf8) && !zv::IsValidUtf8(utf8)) std::abort();
  zv::IsGbkText(bytes);
  zv::IsPlausibleLatin1(bytes);
  if (!zv::IsValidUtf8(zv::DecodeLegacyText(bytes))) std::abort();

  char field[16];
  std::memset(field, 'x', sizeof field);
  bool whole = zv::CopyToField(field, bytes);
  std::string_view view = zv::FieldView(field);
  // Whole: the text up to its first NUL; cut: a shorter prefix.
  if (whole && bytes.find('\0') == std::string_view::npos && view != bytes) std::abort();
  if (!whole && view.size() >= bytes.size()) std::abort();
  if (zv::IsValidUtf8(bytes) && !zv::IsValidUtf8(view)) std::abort();
  std::size_t cut = zv::Utf8PrefixLength(bytes, size / 2);
  if (cut > size / 2) std::abort();
  zv::AsciiLower(bytes);
  zv::AsciiUpper(bytes);
  zv::EqualsIgnoreCase(bytes, view);
  zv::StartsWithIgnoreCase(bytes, view);
  zv::EndsWithIgnoreCase(bytes, view);
  return 0;
}
