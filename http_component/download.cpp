// HttpEngine::DownloadFile: resumable download straight into a file.
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "http_component/http_engine.h"
#include "http_component/split_url.h"
#include "http_component/trace.h"

namespace zv::http {
namespace {

constexpr long kPiece = 512 * 1024;  // bytes per read from the connection

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// State of one download, shared with the write callback.
struct Target {
  CURL* transfer = nullptr;
  std::string path;
  std::FILE* file = nullptr;
  std::uint64_t offset = 0;  // bytes already on disk and asked to be skipped
  std::atomic<std::uint64_t>* declared = nullptr;
  std::atomic<std::uint64_t>* received = nullptr;
  bool started = false;
  bool refused = false;       // a status that carries no part of the file
  bool write_failed = false;
};

// Decides, once the final response has begun, where its body goes: after
// the part on disk for 206, over the whole file for 200.
bool StartBody(Target* t) {
  t->started = true;
  long code = 0;
  curl_easy_getinfo(t->transfer, CURLINFO_RESPONSE_CODE, &code);
  curl_off_t length = -1;
  curl_easy_getinfo(t->transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::uint64_t base = 0;
  if (code == 206 && t->offset > 0) {
    base = t->offset;
    if (std::fseek(t->file, static_cast<long>(base), SEEK_SET) != 0) return false;
  } else if (code == 200) {
    // The server sends the whole file: start it anew.
    t->file = std::freopen(t->path.c_str(), "w+b", t->file);
    if (!t->file) return false;
    std::setvbuf(t->file, nullptr, _IOFBF, 1 << 20);
  } else {
    t->refused = true;
    return false;
  }
  t->received->store(base, std::memory_order_relaxed);
  t->declared->store(length > 0 ? base + static_cast<std::uint64_t>(length) : 0, std::memory_order_relaxed);
  return true;
}

std::size_t OnFileData(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Target*>(user);
  std::size_t bytes = size * n;
  if (!t->started && !StartBody(t)) return 0;
  if (std::fwrite(data, 1, bytes, t->file) != bytes) {
    t->write_failed = true;
    return 0;
  }
  t->received->fetch_add(bytes, std::memory_order_relaxed);
  return bytes;
}

// Opens for reading and writing, keeping what is there.
std::FILE* OpenTarget(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) f = std::fopen(path.c_str(), "w+b");
  return f;
}

}  // namespace

bool HttpEngine::DownloadFile(std::string_view url, std::string_view file) {
  if (url.empty() || file.empty()) return false;
  Reset();
  Target t;
  t.path = std::string(file);
  std::unique_ptr<std::FILE, FileCloser> f(OpenTarget(t.path));
  if (!f) {
    Trace("DownloadFile: open file error");
    return false;
  }
  std::error_code ec;
  std::uint64_t size = std::filesystem::file_size(t.path, ec);
  if (ec) return false;
  std::unique_ptr<CURL, void (*)(CURL*)> c(NewTransfer(proxy()), curl_easy_cleanup);
  if (!c) {
    Trace("Connect: Http Open error!");
    return false;
  }
  t.transfer = c.get();
  t.file = f.release();
  std::setvbuf(t.file, nullptr, _IOFBF, 1 << 20);  // fewer, larger writes
  t.offset = size;
  t.declared = &declared_;
  t.received = &received_;
  received_ = size;
  std::string address = TransferUrl(SplitUrl(url));
  std::string range = std::to_string(size) + "-";
  curl_easy_setopt(c.get(), CURLOPT_URL, address.c_str());
  curl_easy_setopt(c.get(), CURLOPT_BUFFERSIZE, kPiece);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, OnFileData);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
  if (size > 0) curl_easy_setopt(c.get(), CURLOPT_RANGE, range.c_str());

  CURLcode rc = curl_easy_perform(c.get());
  long code = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &code);
  status_ = static_cast<int>(code);
  // A complete response without a body still decides the file's fate.
  if (rc == CURLE_OK && !t.started && !StartBody(&t)) rc = CURLE_WRITE_ERROR;
  bool closed = t.file && std::fclose(t.file) == 0;
  if (rc != CURLE_OK || !closed || t.write_failed) {
    Trace(t.refused ? "DownloadFile: status refused" : "DownloadFile: transfer failed");
    return false;
  }
  std::uint64_t declared = declared_.load();
  return declared == 0 || received_.load() == declared;
}

}  // namespace zv::http
