// Splitting a request address into scheme, host, port and object name.
#pragma once

#include <string>
#include <string_view>

namespace zv::http {

struct UrlParts {
  std::string scheme;  // "http" when the address has none
  std::string host;
  int port = 80;       // from the address, else 443 for "https" and 80 otherwise
  std::string object;  // path and query from the first '/' after the host; may be empty
};

// Text before the first ':' is the scheme only when "/" follows the colon
// ("host:8080/x" is host and port, not a scheme). A port that is not a
// number reads as its leading digits (0 when none).
UrlParts SplitUrl(std::string_view url);

// The address libcurl is given for `parts`: TLS when the scheme is https
// (any case), plain HTTP for every other scheme.
std::string TransferUrl(const UrlParts& parts);

}  // namespace zv::http
