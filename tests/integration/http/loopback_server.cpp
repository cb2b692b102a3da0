#include "tests/integration/http/loopback_server.h"

#include <httplib.h>

namespace zv::testing {

// Builds bytes [begin, end) from PatternByte(i), which depends only on the absolute offset. For
// example, PatternBytes(120000, 300000) is exactly the tail of PatternBytes(0, 300000), which lets
// tests compare resumed or partial files with one call. end must not be below begin.
std::string PatternBytes(std::uint64_t begin, std::uint64_t end) {
  std::string s;
  s.reserve(end - begin);
  for (std::uint64_t i = begin; i < end; ++i) s.push_back(static_cast<char>(PatternByte(i)));
  return s;
}

namespace {

// Serves [offset, offset + length) of the pattern in pieces.
bool SendPattern(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  // Each write hands the sink at most 64 KiB.
  constexpr std::size_t kPiece = 1 << 16;
  // 65536 + 256 bytes, so a slice that starts at any offset % 256 (at most 255) and runs kPiece
  // bytes still ends inside the block. Being static, it is built once and shared by all calls.
  static const std::string block = PatternBytes(0, kPiece + 256);
  std::size_t end = offset + length;
  while (offset < end) {
    // The pattern repeats every 256 bytes, so one block serves every offset.
    std::size_t n = std::min(kPiece, end - offset);
    // A false return from write means the client has stopped reading, so the provider gives up.
    if (!sink.write(block.data() + offset % 256, n)) return false;
    offset += n;
  }
  return true;
}

// Reads the first regex capture, which holds the digits of routes such as /file/(\d+).
std::uint64_t SizeFrom(const httplib::Request& req) { return std::stoull(req.matches[1].str()); }

}  // namespace

// Routes are registered before binding. Port 0 asks for any free port. A nonzero port that cannot
// be bound leaves port_ at -1, and then the wait loop is skipped. For a good port, the constructor
// returns only once the server thread reports is_running, so requests made right after
// construction find a listener.
LoopbackServer::LoopbackServer(int port) : server_(std::make_unique<httplib::Server>()) {
  Routes();
  // bind_to_any_port returns the port it chose, which is how Url and port() learn the number.
  port_ = port ? (server_->bind_to_port("127.0.0.1", port) ? port : -1) : server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (port_ > 0 && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes listen_after_bind return, so the join cannot block forever on a running server.
LoopbackServer::~LoopbackServer() {
  server_->stop();
  thread_.join();
}

// The path is appended as given, so it should start with '/'.
std::string LoopbackServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::SetServerList(std::string body) {
  std::lock_guard lock(mu_);
  server_list_ = std::move(body);
}

void LoopbackServer::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delay_ = delay;
}

// Returns a copy taken under the lock, so the caller may read it while handlers keep appending.
std::vector<LoopbackServer::Seen> LoopbackServer::Requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

// The argument must point to an httplib::Request, because it is cast back without a check. A
// header that is missing becomes an empty string.
void LoopbackServer::Record(const void* request) {
  const auto& req = *static_cast<const httplib::Request*>(request);
  Seen s{req.method, req.target, req.get_header_value("User-Agent"), req.get_header_value("Content-Type"),
         req.get_header_value("Range"), req.body};
  std::lock_guard lock(mu_);
  seen_.push_back(std::move(s));
}

// The delay is copied under the lock and the sleep happens outside it, so SetDelay and Record on
// other threads are not held up by a stalled request.
void LoopbackServer::Wait() const {
  std::chrono::milliseconds d;
  {
    std::lock_guard lock(mu_);
    d = delay_;
  }
  if (d.count() > 0) std::this_thread::sleep_for(d);
}

void LoopbackServer::Routes() {
  using httplib::Request;
  using httplib::Response;
  // Returning Unhandled after recording and waiting lets normal routing go on, so the delay
  // applies to every route, and so do 404s for unknown paths.
  server_->set_pre_routing_handler([this](const Request& req, Response&) {
    Record(&req);
    Wait();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Get("/ok", [](const Request&, Response& res) { res.set_content("hello", "text/plain"); });
  auto echo = [](const Request& req, Response& res) {
    res.set_content(req.method + "|" + req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
  };
  server_->Get("/echo", echo);
  server_->Post("/echo", echo);
  server_->Get(R"(/status/(\d+))", [](const Request& req, Response& res) {
    res.status = std::stoi(req.matches[1].str());
    res.set_content("status body", "text/plain");
  });
  // Sleeps for ms milliseconds (1000 if ms is not given) before answering. A client with a shorter
  // time-out sees no response at all.
  server_->Get("/slow", [](const Request& req, Response& res) {
    int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    res.set_content("slow", "text/plain");
  });
  server_->Get("/redirect", [](const Request&, Response& res) { res.set_redirect("/ok"); });
  // Sends the pattern in 1000-byte chunks with no Content-Length. The offset is the number of
  // bytes sent so far. For example, n=2500 gives 1000, 1000 and 500, and then done().
  server_->Get("/chunked", [](const Request& req, Response& res) {
    std::size_t n = req.has_param("n") ? std::stoull(req.get_param_value("n")) : 5000;
    res.set_chunked_content_provider("application/octet-stream", [n](std::size_t offset, httplib::DataSink& sink) {
      std::size_t piece = std::min<std::size_t>(1000, n - offset);
      if (piece > 0) sink.write(PatternBytes(offset, offset + piece).data(), piece);
      if (offset + piece >= n) sink.done();
      return true;
    });
  });
  // Declares 1000 bytes but writes only 100. The provider then returns false, which drops the
  // connection, so the client sees a body shorter than its length.
  server_->Get("/short", [](const Request&, Response& res) {
    res.set_content_provider(1000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset == 0) sink.write(PatternBytes(0, 100).data(), 100);
      return offset == 0;  // then break the connection
    });
  });
  // httplib passes the offset and length of a requested Range to the provider, so a resumed
  // download gets only the rest of the pattern.
  server_->Get(R"(/file/(\d+))", [](const Request& req, Response& res) {
    res.set_content_provider(SizeFrom(req), "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return SendPattern(offset, length, sink);
                             });
  });
  server_->Get(R"(/norange/(\d+))", [](const Request& req, Response& res) {
    // Clearing the parsed ranges makes httplib send the whole body with status 200, as a server
    // without range support would.
    const_cast<Request&>(req).ranges.clear();
    res.set_content_provider(SizeFrom(req), "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return SendPattern(offset, length, sink);
                             });
  });
  server_->Get(R"(/drip/(\d+))", [](const Request& req, Response& res) {
    std::size_t n = SizeFrom(req);
    res.set_content_provider(n, "application/octet-stream",
                             [n](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               // Every call sleeps 100 ms and sends at most n/10+1 bytes. For
                               // n=100000 that is 10001 bytes a step, so about ten steps or one
                               // second, which leaves time to poll progress in between.
                               return SendPattern(offset, std::min(n - offset, n / 10 + 1), sink);
                             });
  });
  server_->Get("/u/ms", [](const Request&, Response& res) { res.set_content("ok", "text/plain"); });
  // Serves whatever SetServerList last stored, read under mu_, since it can change on another
  // thread.
  server_->Get("/c/s", [this](const Request&, Response& res) {
    std::lock_guard lock(mu_);
    res.set_content(server_list_, "text/plain");
  });
}

// Binds a free port through a temporary server and returns its number. The port is closed again
// when `s` goes, so a connection to it is refused.
int FreeLoopbackPort() {
  LoopbackServer s;
  return s.port();  // closed again when `s` goes
}

}  // namespace zv::testing
