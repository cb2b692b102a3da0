// The encoding of the identification sent with every request to the
// registration server: each byte XORed with the report key, the result
// padded with '=' bytes to a multiple of three and written in Base64
// without output padding.
#pragma once

#include <string>
#include <string_view>

namespace zv {

inline constexpr char kReportKey[] = "tamblix ";  // 8 bytes: seven letters and a space

// 4 * ceil(n / 3) characters for n input bytes; empty for an empty text.
std::string EncryptString(std::string_view text);

}  // namespace zv
