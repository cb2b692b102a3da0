/*
 * Sends a fingerprint to a recognition server as a JSON POST through libcurl and turns the reply
 * into a LookupAnswer. Each Lookup call builds and frees its own easy handle, so calls share no
 * transfer state beyond the URL, proxy, user id and timeout held by HttpLookup. ReadProxyChoice
 * fills the proxy settings from conf.ini, and MakeHttpLookup joins the server base with the lookup
 * path.
 */
#include "engine/http_lookup.h"

#include <curl/curl.h>

#include <cstdlib>

#include "engine/lookup_protocol.h"
#include "platform/profile.h"

namespace zv {
namespace {

constexpr std::size_t kMaxAnswerBytes = 1 << 20;

std::size_t Collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Returning 0 instead of the chunk size makes libcurl abort the transfer, so an answer over 1
  // MiB becomes a failed perform rather than a cut-off reply.
  if (out->size() + size * n > kMaxAnswerBytes) return 0;  // a runaway answer ends the transfer
  out->append(data, size * n);
  return size * n;
}

class HttpLookup : public SongLookup {
 public:
  HttpLookup(std::string url, ProxyChoice proxy, std::string user, std::chrono::milliseconds timeout)
      : url_(std::move(url)), proxy_(std::move(proxy)), user_(std::move(user)), timeout_(timeout) {
    // The function-local static runs curl_global_init once for the process, when the first
    // HttpLookup is built and before any easy handle exists.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
  }

  LookupAnswer Lookup(const FingerprintItems& items, unsigned length_s) override {
    LookupAnswer answer;
    LookupRequest req;
    // Only the first kMaxRequestItems words are sent, because a request with more is refused when
    // decoded; a 5000-word fingerprint sends words 0 to 4095.
    req.items.assign(items.begin(), items.begin() + std::min(items.size(), kMaxRequestItems));
    req.length_s = length_s;
    req.user = user_;
    std::string body = EncodeLookupRequest(req);
    std::string reply;
    CURL* c = curl_easy_init();
    if (!c) {
      answer.error = "cannot start a transfer";
      return answer;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns,
    // which it does as a local of this call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The connect phase gets at most 5 s, or the whole timeout when that is shorter; with the
    // default 10 s, connecting may use 5 s of it.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(5000, timeout_.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    // Redirects are not followed, so a 3xx answer reaches the status check below and is reported
    // with that HTTP code.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    ApplyProxy(c);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // The status is read before cleanup frees the handle, and the header list is freed only after
    // perform because libcurl uses it during the transfer.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK) {
      answer.error = std::string("the server cannot be reached: ") + curl_easy_strerror(rc);
      return answer;
    }
    if (status != 200) {
      answer.error = "the server answered HTTP " + std::to_string(status);
      return answer;
    }
    return DecodeLookupAnswer(reply);
  }

 private:
  void ApplyProxy(CURL* c) {
    switch (proxy_.type) {
      case 1:  // libcurl follows the environment's proxy variables by itself
        return;
      case 2:
      case 3:
        curl_easy_setopt(c, CURLOPT_PROXY, proxy_.host.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(proxy_.port));
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, proxy_.type == 2 ? CURLPROXY_HTTP : CURLPROXY_SOCKS5);
        if (!proxy_.user.empty()) {
          curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy_.user.c_str());
          curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy_.password.c_str());
        }
        return;
      default:
        curl_easy_setopt(c, CURLOPT_PROXY, "");  // direct, whatever the environment says
        return;
    }
  }

  std::string url_;
  ProxyChoice proxy_;
  std::string user_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

ProxyChoice ReadProxyChoice(const std::string& conf_ini) {
  ProxyChoice p;
  p.type = std::atoi(GetProfileString(conf_ini, "PROXY", "ConType", "0", 32).c_str());
  // atoi gives 0 for a missing or unparsable ConType, and a value outside 0 to 3, such as 7, also
  // falls back to 0, a direct connection.
  if (p.type < 0 || p.type > 3) p.type = 0;
  p.host = GetProfileString(conf_ini, "PROXY", "ProxyServer", "", 128);
  p.port = std::atoi(GetProfileString(conf_ini, "PROXY", "ProxyPort", "", 32).c_str());
  p.user = GetProfileString(conf_ini, "PROXY", "UserName", "", 128);
  p.password = GetProfileString(conf_ini, "PROXY", "Password", "", 128);
  return p;
}

std::unique_ptr<SongLookup> MakeHttpLookup(const std::string& server, const ProxyChoice& proxy,
                                           const std::string& user, std::chrono::milliseconds timeout) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return std::make_unique<HttpLookup>(base + kLookupPath, proxy, user, timeout);
}

}  // namespace zv
