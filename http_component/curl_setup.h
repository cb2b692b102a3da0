// What every transfer of the component shares: libcurl's one-time set-up,
// the proxy settings of an object and how they are applied to a transfer.
#pragma once

#include <string>
#include <string_view>

typedef void CURL;

namespace zv::http {

inline constexpr char kUserAgent[] = "DIDADU(0.9/;p)";

enum ProxyType { kProxyDirect = 0, kProxyEnvironment = 1, kProxyHttp = 2, kProxySocks = 3 };

struct ProxySettings {
  int type = kProxyDirect;
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  // True when host, user name and password all fitted; only then are the
  // user name and password sent to the proxy.
  bool credentials = false;
};

// Builds the settings as the component stores them: types other than 1, 2
// and 3 are direct; a text longer than 255 bytes is dropped (left empty)
// and withdraws the credentials.
ProxySettings MakeProxySettings(int type, std::string_view host, int port, std::string_view user,
                                std::string_view password);

// libcurl's process-wide set-up, done once.
void EnsureCurlReady();

// A new easy handle with the agent, redirects, signal-free time-outs and the
// proxy applied, or nullptr. A named proxy without a host gives nullptr: a
// request must not silently bypass the proxy the user chose.
CURL* NewTransfer(const ProxySettings& proxy);

}  // namespace zv::http
