/*
 * Performs one HTTP/1.0 GET or POST per Request call through libcurl. It collects the final
 * response's header lines and a size-capped body. The engine keeps the proxy settings, the last
 * status and the download progress counters. The proxy is read and written under a mutex, so
 * SetProxy may run while a request is being set up. Request starts with Reset, so status and
 * counters describe the latest call. The callbacks stop a response that grows past the caps;
 * libcurl then fails the transfer, and Request returns false.
 */
#include "http_component/http_engine.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "http_component/split_url.h"
#include "http_component/trace.h"

namespace zv::http {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Transfer = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Headers = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl keeps only the list pointer, so the returned Headers must outlive curl_easy_perform;
// Request holds it in a local for that reason.
Headers MakeHeaders(std::initializer_list<const char*> lines) {
  curl_slist* list = nullptr;
  for (const char* line : lines) list = curl_slist_append(list, line);
  return Headers(list);
}

// Gives 0 when no response arrived.
long ResponseCode(CURL* c) {
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// Keeps the header lines of the latest response only: a redirect or a proxy
// tunnel brings several responses, and the caller wants the final one.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t n, void* user) {
  auto* header = static_cast<std::string*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) header->clear();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Header text shares the kMaxBody cap. Returning fewer bytes than received makes libcurl abort
  // the transfer.
  if (header->size() + line.size() > kMaxBody) return 0;
  header->append(line);
  // Each line is stored with a CRLF ending, whatever ending it arrived with.
  header->append("\r\n");
  return size * n;
}

struct BodySink {
  CURL* transfer;
  std::vector<std::uint8_t>* content;
  std::size_t max_body;
  bool too_big = false;
  bool sized = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  std::size_t bytes = size * n;
  // Checked on the first chunk only. A declared length over the cap fails before anything is
  // copied; otherwise a positive length sizes the vector once, and -1 (absent) reserves nothing.
  if (!sink->sized) {
    sink->sized = true;
    curl_off_t declared = -1;
    curl_easy_getinfo(sink->transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared > static_cast<curl_off_t>(sink->max_body)) {
      sink->too_big = true;
      return 0;
    }
    if (declared > 0) sink->content->reserve(static_cast<std::size_t>(declared));
  }
  // Example: max_body 1000, 900 bytes held and a 200-byte chunk give 1100 > 1000, so the transfer
  // stops and too_big records why.
  if (sink->content->size() + bytes > sink->max_body) {
    sink->too_big = true;
    return 0;
  }
  sink->content->insert(sink->content->end(), data, data + bytes);
  return bytes;
}

}  // namespace

void HttpEngine::SetProxy(const ProxySettings& proxy) {
  std::lock_guard lock(mu_);
  proxy_ = proxy;
}

ProxySettings HttpEngine::proxy() const {
  std::lock_guard lock(mu_);
  return proxy_;
}

void HttpEngine::Reset() {
  status_ = 0;
  declared_ = 0;
  received_ = 0;
}

bool HttpEngine::Request(std::string_view url, int method, int timeout_ms, std::string_view post,
                         Response* out, std::size_t max_body) {
  Reset();
  if (url.empty() || !out) return false;
  // A zero time-out fails at once. A negative one reaches perform without CURLOPT_TIMEOUT_MS, so
  // the request then has no time limit of its own.
  if (timeout_ms == 0) {
    Trace("Request:HTTP request is time out!");
    return false;
  }
  Transfer t(NewTransfer(proxy()));
  if (!t) {
    Trace("Connect: Http Open error!");
    return false;
  }
  CURL* c = t.get();
  std::string address = TransferUrl(SplitUrl(url));
  // Filled locally and moved into *out only on success, so a failed call leaves the caller's
  // Response untouched.
  Response response;
  BodySink sink{c, &response.content, max_body};
  Headers headers = method == kMethodPost
                        ? MakeHeaders({"Accept: */*", "Connection: close",
                                       "Content-Type: application/x-www-form-urlencoded"})
                        : MakeHeaders({"Accept: */*", "Connection: close"});
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &response.header);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (method == kMethodPost) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.size()));
    // COPYPOSTFIELDS copies the data, so the temporary string may end with this statement.
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, std::string(post).c_str());
  }
  if (timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));

  CURLcode rc = curl_easy_perform(c);
  // Returns before status_ is read, so after a time-out the status stays 0 from Reset.
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    Trace("Request:HTTP request is time out!");
    return false;
  }
  status_ = static_cast<int>(ResponseCode(c));
  if (rc != CURLE_OK) {
    Trace(sink.too_big ? "ResponseContent: body too large" : "Request: transfer failed");
    return false;
  }
  // Any other status, such as 204 or 404, fails even though its body was read.
  if (status_ != 200) {
    Trace("RequestGet: status is not 200");
    return false;
  }
  *out = std::move(response);
  return true;
}

// Returns -1 while no length is declared, otherwise received over declared; e.g. 300 of 1200 bytes
// gives 0.25.
double HttpEngine::DownloadRatio() const {
  std::uint64_t declared = declared_.load(std::memory_order_relaxed);
  if (declared == 0) return -1.0;
  return static_cast<double>(received_.load(std::memory_order_relaxed)) / static_cast<double>(declared);
}

}  // namespace zv::http
