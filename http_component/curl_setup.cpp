/*
 * Prepares libcurl easy handles for the component. The process-wide initialisation runs once, and
 * NewTransfer calls it itself, so callers need no separate set-up step. MakeProxySettings turns a
 * raw proxy type and texts into bounded settings. NewTransfer then applies the user agent, a
 * redirect limit, the http/https restriction and those settings to each fresh handle.
 */
#include "http_component/curl_setup.h"

#include <curl/curl.h>

#include <mutex>

namespace zv::http {
namespace {

constexpr std::size_t kMaxProxyText = 255;

// An input over 255 bytes leaves the field empty and clears the credentials flag. Nothing here
// sets the flag back, so one oversized field of the three withdraws credentials for all.
void StoreText(std::string_view in, std::string* out, bool* credentials) {
  if (in.size() > kMaxProxyText) {
    out->clear();
    *credentials = false;
  } else {
    out->assign(in);
  }
}

}  // namespace

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ProxySettings MakeProxySettings(int type, std::string_view host, int port, std::string_view user,
                                std::string_view password) {
  ProxySettings p;
  // Any other value, such as 4 or -1, becomes direct.
  p.type = (type == kProxyEnvironment || type == kProxyHttp || type == kProxySocks) ? type : kProxyDirect;
  p.port = port;
  p.credentials = true;
  StoreText(user, &p.user, &p.credentials);
  StoreText(password, &p.password, &p.credentials);
  StoreText(host, &p.host, &p.credentials);
  return p;
}

CURL* NewTransfer(const ProxySettings& proxy) {
  EnsureCurlReady();
  if ((proxy.type == kProxyHttp || proxy.type == kProxySocks) && proxy.host.empty()) return nullptr;
  CURL* c = curl_easy_init();
  if (!c) return nullptr;
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  // Stops libcurl using signals for time-outs, which matters when transfers run on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Limits both the first request and every redirect target to http and https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  switch (proxy.type) {
    case kProxyEnvironment:
      break;  // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy itself
    case kProxyHttp: {
      std::string url = "http://" + proxy.host + ":" + std::to_string(proxy.port);
      curl_easy_setopt(c, CURLOPT_PROXY, url.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      break;
    }
    case kProxySocks: {
      // socks5h makes the proxy, not this machine, resolve host names.
      std::string url = "socks5h://" + proxy.host + ":" + std::to_string(proxy.port);
      curl_easy_setopt(c, CURLOPT_PROXY, url.c_str());
      break;
    }
    default:
      curl_easy_setopt(c, CURLOPT_PROXY, "");  // direct, whatever the environment says
      break;
  }
  // Credentials go only to a named proxy, and only when every text fitted; an empty user or
  // password is simply not set.
  if (proxy.credentials && (proxy.type == kProxyHttp || proxy.type == kProxySocks)) {
    if (!proxy.user.empty()) curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    if (!proxy.password.empty()) curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  }
  return c;
}

}  // namespace zv::http
