/*
 * Each byte of the text is XORed with the report key, cycling through its 8 bytes, and padded with
 * unkeyed '=' bytes to a multiple of three. Every 3-byte group then becomes four Base64
 * characters, so no output padding is ever needed.
 */
#include "service/config/encrypt_string.h"

namespace zv {

std::string EncryptString(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes(text);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ kReportKey[i % 8]);
  while (bytes.size() % 3 != 0) bytes.push_back('=');
  std::string out;
  // This size is exact. For example, "abcd" pads to 6 bytes and reserves 8 characters.
  out.reserve(bytes.size() / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  return out;
}

}  // namespace zv
