/*
 * Runs the start-up sequence: a connection check, then a download of svr.img, then fastest-server
 * selection, then a rewrite of zvc.img's server lines, and finally the launch of the updater. Each
 * network step uses its own CUrlCourier, initialised from conf.ini. Selection runs the speed test
 * on a detached thread that shares a reference-counted State with the waiting caller. Because of
 * this, a late thread only writes to that State, even after Selection is gone. Any failure before
 * the rewrite stops the refresh.
 */
#include "service/config/startup_checks.h"

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/home_layout.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/config/server_config.h"
#include "service/http_client/url_courier.h"

namespace zv {
namespace {

constexpr std::int32_t kRequestTimeoutMs = 10000;

std::string ConfPath() { return HomePath(home::kConfIni); }

// One selection thread: its own wrapper, its own copy of the list. The
// caller waits a bounded time; a thread that is still racing afterwards
// finishes on its own and touches nothing but this shared state.
class Selection {
 public:
  explicit Selection(std::vector<std::string> list) : state_(std::make_shared<State>()) {
    state_->list = std::move(list);
    // The lambda holds its own shared_ptr and conf string. This keeps State and the path alive
    // after Selection is destroyed or Wait has timed out.
    std::thread([s = state_, conf = ConfPath()] {
      CUrlCourier courier;
      std::string fastest;
      // If Init fails, fastest stays empty and the waiter gets back the unchanged list.
      if (courier.Init(conf.c_str())) fastest = courier.FastestServer(s->list);
      courier.Uninit();
      std::lock_guard lock(s->mu);
      s->fastest = std::move(fastest);
      s->done = true;
      s->cv.notify_all();
    }).detach();
  }

  // The list with the fastest server in front when it was found in time.
  std::vector<std::string> Wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mu);
    // The predicate guards against spurious wake-ups. After a time-out, done may still be false.
    state_->cv.wait_for(lock, limit, [&] { return state_->done; });
    std::vector<std::string> list = state_->list;
    // The fastest server goes in front of the full list, so it may appear twice. The caller only
    // uses front().
    if (state_->done && !state_->fastest.empty()) list.insert(list.begin(), state_->fastest);
    return list;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> list;
    std::string fastest;
    bool done = false;
  };
  std::shared_ptr<State> state_;
};

bool StoreServerList(const std::string& path, const unsigned char* body, std::int32_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // The body is written as raw bytes. Checking the stream after close() also catches errors that
  // only appear when the data is flushed.
  out.write(reinterpret_cast<const char*>(body), length);
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

void ServerListRefresh() {
  std::string url = ReportQuery("/c/s?s=");
  std::vector<std::string> reco, update;
  {
    CUrlCourier courier;
    std::string conf = ConfPath();
    // If ReportQuery returned empty, the request address is empty as well. A failed Init or
    // Request logs the error and leaves svr.img untouched.
    if (!courier.Init(conf.c_str()) || !courier.Request(url, 0, kRequestTimeoutMs, "")) {
      CommonLog().Log(kLogError, "HTTP Request for Server Config error!");
      return;
    }
    std::int32_t length = 0;
    const unsigned char* body = courier.Content(&length);
    // An empty or missing body ends the refresh silently. It also makes the size_t cast below
    // apply only to positive lengths.
    if (!body || length <= 0) return;
    // Bodies over 1 MiB are refused before anything is written to disk.
    if (static_cast<std::size_t>(length) > kMaxServerListBody) {
      CommonLog().Log(kLogError, "Server Config is too large! %d bytes.", length);
      return;
    }
    // The body is written to svr.img inside this block, while the courier that returned it still
    // exists.
    std::string svr = HomePath(home::kSvrImg);
    if (!StoreServerList(svr, body, length)) {
      CommonLog().Log(kLogError, "Open svr.img Error!");
      return;
    }
    bool has_count = false;
    reco = ReadServerList(svr, "RecoServerList", "recosvr", &has_count);
    if (!has_count) CommonLog().Log(kLogError, "Get svrnum of RecoServerList from svr.img Error!");
    update = ReadServerList(svr, "UpdateServerList", "updatesvr", &has_count);
    if (!has_count) CommonLog().Log(kLogError, "Get svrnum of UpdateServerList from svr.img Error!");
  }
  std::unique_ptr<Selection> reco_pick, update_pick;
  // Both selections start before either wait, so the two speed tests run at the same time. An
  // empty list starts no thread and is never rewritten.
  if (!reco.empty()) reco_pick = std::make_unique<Selection>(reco);
  if (!update.empty()) update_pick = std::make_unique<Selection>(update);
  if (reco_pick) reco = reco_pick->Wait(kSelectionWait);
  // The update wait starts only after the reco wait has ended. In the worst case the two together
  // block for two kSelectionWait periods.
  if (update_pick) update = update_pick->Wait(kSelectionWait);

  std::string zvc = HomePath(home::kZvcImg);
  // If no fastest server came back in time, the first server in key order is written instead.
  if (!reco.empty()) RewriteServerLine(zvc, "RecoServer", "recosvr", reco.front());
  if (!update.empty()) RewriteServerLine(zvc, "UpdateServer", "updatesvr", update.front());
}

void RunStartupChecks() {
  std::string url = ReportQuery("/u/ms?s=");
  {
    CUrlCourier courier;
    std::string conf = ConfPath();
    // A failed connection check returns before the refresh and before the updater starts.
    if (!courier.Init(conf.c_str()) || !courier.Request(url, 0, kRequestTimeoutMs, "")) {
      CommonLog().Log(kLogError, "HTTP Request for Check Connection error! url is %s", url.c_str());
      return;
    }
  }
  ServerListRefresh();
  ProcessOptions updater;
  updater.argv = {HomePath(home::kUpdater)};
  updater.working_dir = HomePath(home::kUpdateDir);
  updater.quiet = true;
  // The result of starting the updater is not checked, so a missing or failing updater changes
  // nothing here.
  Process::StartDetached(updater);  // the updater is optional
}

}  // namespace zv
