/*
 * Byte-level UTF-8 and ASCII text helpers. CopyToField relies on Utf8PrefixLength to cut a copy
 * only at a character boundary. The case functions change only the letters A–Z and a–z, so bytes
 * of multi-byte characters pass through unchanged.
 */
#include "platform/text.h"

#include <cstring>

namespace zv {

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t Utf8PrefixLength(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s.size();
  std::size_t n = max;
  // Step back over continuation bytes to the lead byte of the cut character.
  while (n > 0 && IsContinuation(static_cast<unsigned char>(s[n]))) --n;
  return n;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4; a
    // stray continuation byte or a byte of 0xF8 or above gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (int k = 1; k < len; ++k)
      if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return false;
    // Lead bytes 0xC0 and 0xC1 can only encode values that fit in one byte.
    if (len == 2 && c < 0xC2) return false;  // overlong
    i += len;
  }
  return true;
}

bool CopyToField(char* dst, std::size_t size, std::string_view src) {
  // A zero-size field can hold nothing, so the copy counts as whole only for an empty source.
  if (size == 0) return src.empty();
  std::size_t n = Utf8PrefixLength(src, size);
  if (n) std::memcpy(dst, src.data(), n);
  // When n equals size the field is full and gets no terminator.
  if (n < size) dst[n] = '\0';
  return n == src.size();
}

bool CopyWholeToField(char* dst, std::size_t size, std::string_view src) {
  // The ">=" leaves one byte for the terminator: 8 bytes into an 8-byte field are refused and dst
  // is left untouched.
  if (src.size() >= size) return false;
  if (!src.empty()) std::memcpy(dst, src.data(), src.size());
  dst[src.size()] = '\0';
  return true;
}

std::string_view FieldView(const char* field, std::size_t size) {
  const void* nul = std::memchr(field, 0, size);
  // With no NUL the whole field is the text.
  return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size};
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace zv
