// A recognition server reached with libcurl, through the proxy that
// conf.ini's [PROXY] section names: ConType 1 the system's (environment)
// proxy, 2 an HTTP proxy, 3 a SOCKS proxy, anything else a direct connection.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/song_lookup.h"

namespace zv {

struct ProxyChoice {
  int type = 0;  // 0 direct, 1 system, 2 HTTP, 3 SOCKS
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
};

// [PROXY] of `conf_ini`; a missing file or section gives a direct connection.
ProxyChoice ReadProxyChoice(const std::string& conf_ini);

std::unique_ptr<SongLookup> MakeHttpLookup(const std::string& server, const ProxyChoice& proxy,
                                           const std::string& user,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace zv
