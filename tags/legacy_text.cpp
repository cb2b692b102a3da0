/*
 * Decides whether the bytes of a field declared Latin-1 are GBK Chinese, and turns them into UTF-8
 * either way. IsGbkText checks the GBK byte structure, and IsPlausibleLatin1 checks whether the
 * high bytes look like accented Latin letters. DecodeLegacyText converts through iconv only when
 * the first holds and the second does not. Otherwise it maps each byte straight from Latin-1 to
 * UTF-8.
 */
#include "tags/legacy_text.h"

#include <iconv.h>

#include <cerrno>

namespace zv {
namespace {

bool IsHigh(unsigned char c) { return c >= 0x80; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Latin-1 letters: U+00C0 to U+00FF without the signs × and ÷.
bool IsLatin1Letter(unsigned char c) { return c >= 0xC0 && c != 0xD7 && c != 0xF7; }

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Every byte from 0x80 up becomes two UTF-8 bytes; e.g. 0xE9 gives 0xC0|3 = 0xC3 and
      // 0x80|0x29 = 0xA9, which is é.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool IsGbkText(std::string_view bytes) {
  std::size_t doubles = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // A lead byte of 0x80 or 0xFF rules out GBK, and so does a lead byte at the very end with no
    // trail after it.
    if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    // A trail byte must be at least 0x40 and neither 0x7F nor 0xFF; a blank (0x20) after a high
    // byte fails here.
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    ++doubles;
    i += 2;
  }
  return doubles > 0;
}

bool IsPlausibleLatin1(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 0; i < bytes.size();) {
    if (!IsHigh(at(i))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < bytes.size() && IsHigh(at(end))) ++end;
    const std::size_t run = end - i;
    // Three or more high bytes in a row never pass as Latin-1. A pair passes only as two Latin-1
    // letters touching an ASCII letter, as ç and ã after the n in "Canção".
    if (run >= 3) return false;
    if (run == 2) {
      const bool letters = IsLatin1Letter(at(i)) && IsLatin1Letter(at(i + 1));
      const bool in_word = (i > 0 && IsAsciiLetter(at(i - 1))) ||
                           (end < bytes.size() && IsAsciiLetter(at(end)));
      if (!letters || !in_word) return false;
    }
    i = end;
  }
  return true;
}

bool GbkToUtf8(std::string_view bytes, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result(bytes.size() * 2 + 4, '\0');  // GBK's 2 bytes become at most 3
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* dst = result.data();
  std::size_t out_left = result.size();
  const std::size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  // A result of -1 or input left over both count as not GBK, so a partial conversion is never
  // returned.
  if (rc == static_cast<std::size_t>(-1) || in_left != 0) return false;
  result.resize(result.size() - out_left);
  *out = std::move(result);
  return true;
}

std::string DecodeLegacyText(std::string_view bytes) {
  std::string text;
  // If iconv fails even after the checks pass, the text still comes out as Latin-1, so the
  // function never fails.
  if (IsGbkText(bytes) && !IsPlausibleLatin1(bytes) && GbkToUtf8(bytes, &text)) return text;
  return Latin1ToUtf8(bytes);
}

}  // namespace zv
