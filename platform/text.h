// Text helpers. The system's "ANSI code page" is UTF-8 here, and so is the
// BSTR side of every interface, so conversions between them are identity.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// Copies `src` into the fixed byte field `dst` of `size` bytes. Never splits
// a UTF-8 character and never writes past the field; adds a terminator when
// there is room for one (a text of exactly `size` bytes has none). Returns
// true when the whole text was copied, false when it was cut.
bool CopyToField(char* dst, std::size_t size, std::string_view src);

template <std::size_t N>
bool CopyToField(char (&dst)[N], std::string_view src) {
  return CopyToField(dst, N, src);
}

// Copies `src` only when it fits whole, terminator included; otherwise leaves
// `dst` untouched and returns false. For paths, where a cut text would name
// another file.
bool CopyWholeToField(char* dst, std::size_t size, std::string_view src);

template <std::size_t N>
bool CopyWholeToField(char (&dst)[N], std::string_view src) {
  return CopyWholeToField(dst, N, src);
}

// The text of a field: up to its first NUL or its end.
std::string_view FieldView(const char* field, std::size_t size);

template <std::size_t N>
std::string_view FieldView(const char (&field)[N]) {
  return FieldView(field, N);
}

// Length of the longest prefix of `s` no longer than `max` bytes that does
// not end inside a UTF-8 character.
std::size_t Utf8PrefixLength(std::string_view s, std::size_t max);
bool IsValidUtf8(std::string_view s);

char AsciiLower(char c);
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);  // ASCII letters only
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix);

// The system code page and BSTRs are both UTF-8 here.
inline std::string AnsiToBstr(std::string_view s) { return std::string(s); }
inline std::string BstrToAnsi(std::string_view s) { return std::string(s); }

}  // namespace zv
