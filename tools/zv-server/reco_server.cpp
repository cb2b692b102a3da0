/*
 * Serves a song catalogue over HTTP. Start opens the catalogue, registers the handlers and binds,
 * then runs the httplib loop on a thread of its own until Stop, which the destructor also calls.
 * Lookups are counted against the per-user daily limit before the catalogue is searched.
 * Submissions are parsed, fingerprinted through a temporary file and added with provider "user".
 * Report lines are checked and then appended under a mutex, because handlers can run on several
 * httplib worker threads at once.
 */
#include "tools/zv-server/reco_server.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/lookup_protocol.h"
#include "tools/zv-server/submission.h"

namespace zv {
namespace {

constexpr char kUserProvider[] = "user";

void BadRequest(httplib::Response& res, const std::string& why) {
  res.status = 400;
  res.set_content(why + "\n", "text/plain");
}

// Fingerprints an in-memory clip through a private temporary file.
DecodeStatus FingerprintBytes(const std::string& bytes, FingerprintItems* items) {
  // The random number and the shared counter together give each concurrent request its own file
  // name.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto path = std::filesystem::temp_directory_path() /
              ("zv-server-clip-" + std::to_string(rd()) + "-" + std::to_string(counter++) + ".tmp");
  {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The scope closes the stream, so the file is complete on disk before FingerprintFile reads
    // it.
    if (!f) return DecodeStatus::kReadFailed;
  }
  AudioFacts facts;
  DecodeStatus st = FingerprintFile(path.string(), kFingerprintSeconds, items, &facts);
  std::error_code ec;
  // The error_code overload of remove does not throw, and the file is removed whatever the
  // fingerprint status.
  std::filesystem::remove(path, ec);
  return st;
}

}  // namespace

RecoServer::RecoServer(ServerOptions options)
    : options_(std::move(options)), http_(std::make_unique<httplib::Server>()), limit_(options_.daily_limit) {
  if (options_.reports.empty()) options_.reports = options_.catalog + ".reports";
}

RecoServer::~RecoServer() { Stop(); }

std::string RecoServer::Address() const { return "http://" + options_.host + ":" + std::to_string(port_); }

bool RecoServer::Start(std::string* error) {
  // The catalogue must be open before Routes, because the handlers use catalog_ once the server
  // accepts requests.
  catalog_ = Catalog::Open(options_.catalog, true, error);
  if (!catalog_) return false;
  Routes();
  // An explicit port becomes -1 when it cannot be bound; port 0 takes whatever bind_to_any_port
  // gives. Both failures end up at or below zero.
  port_ = options_.port ? (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1)
                        : http_->bind_to_any_port(options_.host);
  if (port_ <= 0) {
    *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  // The loop starts only after a successful bind, so port_ and Address are already valid when
  // Start returns.
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return true;
}

void RecoServer::Wait() {
  if (thread_.joinable()) thread_.join();
}

void RecoServer::Stop() {
  // The loop is stopped before the join; Wait alone would block until something else stopped it.
  if (http_) http_->stop();
  Wait();
}

void RecoServer::Routes() {
  http_->Post(kLookupPath, [this](const httplib::Request& q, httplib::Response& r) { Lookup(q, r); });
  http_->Post("/", [this](const httplib::Request& q, httplib::Response& r) { Submit(q, r); });
  http_->Post("/report", [this](const httplib::Request& q, httplib::Response& r) { Report(q, r); });
  http_->Get("/u/ms", [](const httplib::Request&, httplib::Response& r) { r.set_content("OK\n", "text/plain"); });
  http_->Get("/c/s", [this](const httplib::Request& q, httplib::Response& r) { ServerList(q, r); });
  // 64 MiB leaves room for the largest submission: a clip of 16 MiB grows to about 22 million
  // characters once encoded, and to about 30 million once the line is encoded again.
  http_->set_payload_max_length(64 << 20);
}

void RecoServer::Lookup(const httplib::Request& req, httplib::Response& res) {
  LookupRequest q;
  std::string error;
  if (!DecodeLookupRequest(req.body, &q, &error)) return BadRequest(res, error);
  LookupAnswer a;
  // The limit is checked before the search, so a refused lookup costs nothing and its answer
  // carries the configured limit instead of a song.
  if (!limit_.Allow(q.user)) {
    a.outcome = LookupOutcome::kLimit;
    a.limit = limit_.limit();
  } else {
    CatalogMatch m;
    if (catalog_->Lookup(q.items, &m, &a.error)) {
      a.outcome = LookupOutcome::kMatch;
      a.song = m.song;
      a.ber = m.alignment.ber;
    } else if (a.error.empty()) {
      a.outcome = LookupOutcome::kNoMatch;
    } else {
      res.status = 500;
    }
  }
  res.set_content(EncodeLookupAnswer(a), "application/json");
}

void RecoServer::Submit(const httplib::Request& req, httplib::Response& res) {
  Submission s;
  std::string error;
  if (!ParseSubmission(req.body, &s, &error)) return BadRequest(res, error);
  FingerprintItems items;
  if (FingerprintBytes(s.clip, &items) != DecodeStatus::kOk) return BadRequest(res, "the clip is not audio");
  SongInfo song;
  song.title = s.title;
  song.artist = s.artist;
  song.album = s.album;
  song.provider = kUserProvider;
  // A song already known counts as success like a new one, and both replies carry song.songid as
  // Add leaves it.
  switch (catalog_->Add(&song, items, &error)) {
    case AddResult::kAdded:
    case AddResult::kKnown:
      res.set_content("OK " + std::to_string(song.songid) + "\n", "text/plain");
      return;
    default:
      return BadRequest(res, "the clip cannot be learned: " + error);
  }
}

void RecoServer::Report(const httplib::Request& req, httplib::Response& res) {
  const std::string& body = req.body;
  // An empty body or one holding a zero byte is refused before any splitting.
  if (body.empty() || body.find('\0') != std::string::npos) return BadRequest(res, "no report lines");
  // Lines end with "%0D%0A" (and may also be real lines).
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < body.size();) {
    // Either separator ends a line. For example, "SRC:a%0D%0ASRC:b" gives "SRC:a" and "SRC:b", and
    // empty lines are dropped.
    if (body.compare(i, 6, "%0D%0A") == 0 || body[i] == '\n') {
      i += body[i] == '\n' ? 1 : 6;
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      if (!cur.empty()) lines.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur.push_back(body[i++]);
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  // All lines are checked before anything is written, so one bad line leaves the file untouched. A
  // body of separators only yields no lines and answers "OK 0".
  for (const auto& l : lines)
    if (l.rfind("SRC:", 0) != 0) return BadRequest(res, "a line is not a report line");
  // The lock keeps lines from concurrent reports from interleaving in the file.
  std::lock_guard lk(report_mu_);
  std::ofstream out(options_.reports, std::ios::app | std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
  out.flush();
  if (!out) {
    res.status = 500;
    return;
  }
  res.set_content("OK " + std::to_string(lines.size()) + "\n", "text/plain");
}

void RecoServer::ServerList(const httplib::Request& req, httplib::Response& res) {
  std::string self = Address();
  // A wildcard listen address names no particular interface, so the Host header the client used is
  // given back instead.
  if (options_.host == "0.0.0.0" || options_.host == "::") {
    std::string host = req.get_header_value("Host");
    if (!host.empty()) self = "http://" + host;
  }
  res.set_content("[RecoServerList]\r\nsvrnum=1\r\nrecosvr0=" + self + "\r\n\r\n[UpdateServerList]\r\nsvrnum=1\r\nupdatesvr0=" +
                      self + "\r\n",
                  "text/plain");
}

}  // namespace zv
