// HttpEngine: the HTTP work behind one CHttpHandle object. Every request and
// download opens its own transfer and closes it before returning; between
// operations the engine keeps only the proxy settings, the candidate list,
// the last status code and the counters of the last download.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_component/curl_setup.h"

namespace zv::http {

inline constexpr int kMethodPost = 1;
inline constexpr std::size_t kMaxBody = std::size_t(256) << 20;  // 256 MiB
inline constexpr std::size_t kMaxCandidates = 64;
inline constexpr std::size_t kProbeBytes = 10000;
inline constexpr std::chrono::milliseconds kRaceLimit{10000};

struct Response {
  std::string header;  // raw lines of the final response, each ended by CR LF
  std::vector<std::uint8_t> content;
};

class HttpEngine {
 public:
  HttpEngine() = default;
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  void SetProxy(const ProxySettings& proxy);
  ProxySettings proxy() const;

  // GET, or POST with `post` as the form body when `method` is kMethodPost.
  // `timeout_ms` < 0 waits without limit; 0 fails at once; otherwise the
  // transfer is aborted when the limit passes and the engine stays usable.
  // True only for a whole response with status 200 and a body of at most
  // `max_body` bytes; `out` is filled then. status() tells the final status
  // (0 when no response arrived or the request timed out).
  bool Request(std::string_view url, int method, int timeout_ms, std::string_view post, Response* out,
               std::size_t max_body = kMaxBody);

  // Downloads `url` into `file`, asking only for the part beyond what the
  // file already holds. A server that ignores the range sends the whole
  // body, which then replaces the file. True when the transfer ended cleanly
  // and, when the length was declared, the file has all of it.
  bool DownloadFile(std::string_view url, std::string_view file);
  // Received / declared length; -1.0 while the length is not declared.
  // Safe to call from another thread during DownloadFile.
  double DownloadRatio() const;

  // Stores the candidates (empty entries skipped) and races them: the first
  // to answer a GET with status 200 and its first body bytes wins. nullopt
  // when the list is empty, longer than kMaxCandidates, or nobody answered
  // within kRaceLimit.
  std::optional<std::string> FastestServer(const std::vector<std::string>& candidates,
                                           std::chrono::milliseconds limit = kRaceLimit);

  int status() const { return status_.load(std::memory_order_relaxed); }

 private:
  void Reset();

  mutable std::mutex mu_;  // guards proxy_ and candidates_
  ProxySettings proxy_;
  std::vector<std::string> candidates_;
  std::atomic<int> status_{0};
  std::atomic<std::uint64_t> declared_{0};
  std::atomic<std::uint64_t> received_{0};
};

}  // namespace zv::http
