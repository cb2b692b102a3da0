/*
 * Encodes and decodes PadBase64 with a lookup table for output and a character-to-value function
 * for input, without any '=' handling on the text side.
 */
#include "tools/zv-server/pad_base64.h"

namespace zv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for every character outside the alphabet, '=' included, so padding characters in text
// are refused.
int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string PadBase64Encode(std::string_view bytes) {
  std::string in(bytes);
  while (in.size() % 3) in.push_back('=');
  std::string out;
  out.reserve(in.size() / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    // Emits the four 6-bit groups of the 24-bit value, highest first.
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  return out;
}

std::optional<std::string> PadBase64Decode(std::string_view text) {
  if (text.size() % 4) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      int d = Value(text[i + k]);
      if (d < 0) return std::nullopt;
      v = v << 6 | static_cast<unsigned>(d);
    }
    // Padding bytes are kept, so "abcd" round-trips as "abcd==" and callers must strip them
    // themselves.
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
  }
  return out;
}

}  // namespace zv
