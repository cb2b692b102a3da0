// The reference recognition and registration server over a song catalogue:
//   POST /reco/lookup   fingerprint lookups of the engine (JSON)
//   POST /              song submissions of the UI (learned, provider "user")
//   GET  /u/ms?s=...    connection check
//   GET  /c/s?s=...     the server list (svr.img), naming this server
//   POST /report        report lines, appended to the report file
// Bad requests get a 400 and change nothing.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "engine/catalog.h"
#include "tools/zv-server/daily_limit.h"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace zv {

struct ServerOptions {
  std::string catalog;       // the catalogue file (created when missing)
  std::string reports;       // where report lines go; empty: <catalog>.reports
  std::string host = "127.0.0.1";
  int port = 0;              // 0: any free port
  int daily_limit = 0;       // lookups per user identifier and day; 0: no limit
};

class RecoServer {
 public:
  explicit RecoServer(ServerOptions options);
  ~RecoServer();
  RecoServer(const RecoServer&) = delete;
  RecoServer& operator=(const RecoServer&) = delete;

  // Opens the catalogue and starts listening on a thread of its own. False
  // (and `*error`) when the catalogue cannot be opened or the address bound.
  bool Start(std::string* error);
  // Serves on the calling thread until Stop (after Start).
  void Wait();
  void Stop();
  int port() const { return port_; }
  // "http://host:port"
  std::string Address() const;

 private:
  void Routes();
  void Lookup(const httplib::Request& req, httplib::Response& res);
  void Submit(const httplib::Request& req, httplib::Response& res);
  void Report(const httplib::Request& req, httplib::Response& res);
  void ServerList(const httplib::Request& req, httplib::Response& res);

  ServerOptions options_;
  std::unique_ptr<Catalog> catalog_;
  std::unique_ptr<httplib::Server> http_;
  DailyLimit limit_;
  std::mutex report_mu_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace zv
