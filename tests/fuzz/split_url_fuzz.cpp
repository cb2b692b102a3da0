// Addresses as the HTTP component receives them from any bus client and from
// server lists: split into parts, then turned into the transfer address.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http_component/split_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view url(reinterpret_cast<const char*>(data), size);
  zv::http::UrlParts parts = zv::http::SplitUrl(url);
  if (parts.port < 0 || parts.port > 65535) std::abort();
  zv::http::TransferUrl(parts);
  return 0;
}
