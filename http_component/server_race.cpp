// HttpEngine::FastestServer: all candidates are asked at once on one thread
// (libcurl's multi interface); the first good answer wins and every other
// transfer is closed at once, so no connection outlives the race.
#include <curl/curl.h>

#include <memory>

#include "http_component/http_engine.h"
#include "http_component/split_url.h"
#include "http_component/trace.h"

namespace zv::http {
namespace {

struct Probe {
  CURL* transfer = nullptr;
  std::size_t got = 0;
  bool done = false;
  bool won = false;
};

// Takes at most kProbeBytes of the body; reaching them counts as an answer.
std::size_t OnProbeData(char*, std::size_t size, std::size_t n, void* user) {
  auto* p = static_cast<Probe*>(user);
  long code = 0;
  curl_easy_getinfo(p->transfer, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200) return 0;
  p->got += size * n;
  p->won = true;
  return p->got >= kProbeBytes ? 0 : size * n;
}

class Race {
 public:
  explicit Race(CURLM* multi) : multi_(multi) {}
  ~Race() {
    for (auto& p : probes_) {
      if (!p->transfer) continue;
      curl_multi_remove_handle(multi_, p->transfer);
      curl_easy_cleanup(p->transfer);
    }
    curl_multi_cleanup(multi_);
  }

  void Add(const std::string& url, const ProxySettings& proxy) {
    auto p = std::make_unique<Probe>();
    p->transfer = NewTransfer(proxy);
    if (!p->transfer) {
      p->done = true;
      probes_.push_back(std::move(p));
      return;
    }
    std::string address = TransferUrl(SplitUrl(url));
    curl_easy_setopt(p->transfer, CURLOPT_URL, address.c_str());
    curl_easy_setopt(p->transfer, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(p->transfer, CURLOPT_WRITEFUNCTION, OnProbeData);
    curl_easy_setopt(p->transfer, CURLOPT_WRITEDATA, p.get());
    curl_easy_setopt(p->transfer, CURLOPT_PRIVATE, p.get());
    curl_multi_add_handle(multi_, p->transfer);
    probes_.push_back(std::move(p));
  }

  // Index of the winner, first in list order among those that answered in
  // the same round.
  std::optional<std::size_t> Run(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) return std::nullopt;
      CollectEnded();
      for (std::size_t i = 0; i < probes_.size(); ++i)
        if (probes_[i]->won) return i;
      if (AllDone()) return std::nullopt;
      curl_multi_poll(multi_, nullptr, 0, 50, nullptr);
    }
    return std::nullopt;
  }

 private:
  void CollectEnded() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Probe* p = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
      long code = 0;
      curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &code);
      p->done = true;
      // A 200 with an empty body is an answer too.
      if (m->data.result == CURLE_OK && code == 200) p->won = true;
    }
  }
  bool AllDone() const {
    for (const auto& p : probes_)
      if (!p->done && !p->won) return false;
    return true;
  }

  CURLM* multi_;
  std::vector<std::unique_ptr<Probe>> probes_;
};

}  // namespace

std::optional<std::string> HttpEngine::FastestServer(const std::vector<std::string>& candidates,
                                                     std::chrono::milliseconds limit) {
  std::vector<std::string> list;
  for (const auto& c : candidates)
    if (!c.empty()) list.push_back(c);
  ProxySettings settings;
  {
    std::lock_guard lock(mu_);
    candidates_ = list;
    settings = proxy_;
  }
  if (list.empty() || list.size() > kMaxCandidates) return std::nullopt;
  EnsureCurlReady();
  CURLM* multi = curl_multi_init();
  if (!multi) return std::nullopt;
  Race race(multi);
  for (const auto& url : list) race.Add(url, settings);
  std::optional<std::size_t> winner = race.Run(limit);
  if (!winner) {
    Trace("SetCandidateURLs: no server answered");
    return std::nullopt;
  }
  return list[*winner];
}

}  // namespace zv::http
