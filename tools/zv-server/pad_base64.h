// PadBase64: the input is padded with '=' bytes (0x3D) to a multiple of
// three bytes, then every three bytes become four characters of the
// standard Base64 alphabet; no '=' characters are added to the output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

std::string PadBase64Encode(std::string_view bytes);

// The bytes of `text`, padding bytes included; nullopt when `text` is not a
// multiple of four characters of the alphabet.
std::optional<std::string> PadBase64Decode(std::string_view text);

}  // namespace zv
