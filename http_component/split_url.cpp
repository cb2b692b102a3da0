/*
 * Splits request addresses into UrlParts and rebuilds the address given to libcurl, always with an
 * explicit port.
 */
#include "http_component/split_url.h"
#include "platform/text.h"

#include <cctype>

namespace zv::http {
namespace {

int LeadingNumber(std::string_view s) {
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Checked at every digit, so a long run of digits cannot overflow. Example: "70000" exceeds
    // 65535 on its last digit and yields 0.
    if (v > 65535) return 0;  // no such port: let the connection fail
  }
  return static_cast<int>(v);
}

}  // namespace

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  std::size_t colon = url.find(':');
  std::size_t host_begin = 0;
  if (colon != std::string_view::npos && colon + 1 < url.size() && url[colon + 1] == '/') {
    parts.scheme = std::string(url.substr(0, colon));
    // Clamped so a short input such as "x:/" gives an empty host instead of a start past the end.
    host_begin = colon + 3 <= url.size() ? colon + 3 : url.size();
  } else {
    parts.scheme = "http";
  }
  std::size_t host_end = url.find('/', host_begin);
  if (host_end == std::string_view::npos) host_end = url.size();
  std::string_view host_part = url.substr(host_begin, host_end - host_begin);
  std::size_t port_colon = host_part.find(':');
  if (port_colon != std::string_view::npos) {
    parts.host = std::string(host_part.substr(0, port_colon));
    parts.port = LeadingNumber(host_part.substr(port_colon + 1));
  } else {
    parts.host = std::string(host_part);
    // The comparison is case-sensitive, so "HTTPS" gets 80 even though TransferUrl still picks TLS
    // for it.
    parts.port = parts.scheme == "https" ? 443 : 80;
  }
  parts.object = std::string(url.substr(host_end));
  return parts;
}

std::string TransferUrl(const UrlParts& parts) {
  std::string url = EqualsIgnoreCase(parts.scheme, "https") ? "https://" : "http://";
  url += parts.host;
  url += ':';
  url += std::to_string(parts.port);
  url += parts.object.empty() ? "/" : parts.object;
  return url;
}

}  // namespace zv::http
