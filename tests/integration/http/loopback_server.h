// A small HTTP server on 127.0.0.1 for the tests and benchmarks of the HTTP
// component: normal, slow, failing, redirecting, chunked, short-body and
// Range-capable endpoints, plus the registration server's paths.
//
//   /ok                 "hello", with Content-Length
//   /echo               method, content type and body of the request
//   /status/<n>         status n with a short body
//   /slow?ms=<n>        answers "slow" after n ms
//   /redirect           302 to /ok
//   /chunked?n=<n>      n pattern bytes, chunked (no Content-Length)
//   /short              declares 1000 bytes, sends 100 and closes
//   /file/<n>           n pattern bytes, honours Range
//   /norange/<n>        n pattern bytes, ignores Range
//   /drip/<n>           n pattern bytes in ten pieces, 100 ms apart
//   /u/ms               "ok"            (connection check)
//   /c/s                the body given to SetServerList
// Every response waits SetDelay first.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace zv::testing {

// Byte i of every pattern body.
inline std::uint8_t PatternByte(std::uint64_t i) { return static_cast<std::uint8_t>((i * 7 + 3) & 0xFF); }
std::string PatternBytes(std::uint64_t begin, std::uint64_t end);

class LoopbackServer {
 public:
  struct Seen {
    std::string method;
    std::string target;  // path and query as sent
    std::string user_agent;
    std::string content_type;
    std::string range;
    std::string body;
  };

  // Listens on `port` (0: a free one).
  explicit LoopbackServer(int port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path
  std::string Url(std::string_view path = "") const;
  void SetServerList(std::string body);
  void SetDelay(std::chrono::milliseconds delay);
  std::vector<Seen> Requests() const;

 private:
  void Routes();
  void Record(const void* request);
  void Wait() const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::string server_list_;
  std::chrono::milliseconds delay_{0};
  std::vector<Seen> seen_;
};

// A port on 127.0.0.1 that nothing listens on (bound and released).
int FreeLoopbackPort();

}  // namespace zv::testing
