/*
 * Holds the agent's one shared state object. Each queued task takes one module lock through
 * Enqueue, and ClearQueue and ReleaseTasks give those locks back. Synchronous waiters are kept in
 * a set so that CancelAllWaiters can release every blocked caller. The worker thread is started
 * once and sleeps on a condition variable that Wake signals.
 */
#include "service/agent/agent_state.h"

#include <cstring>

#include "com/module.h"
#include "common/sources.h"
#include "platform/log.h"
#include "service/agent/recognition_worker.h"
#include "service/db/zv_db_util.h"

namespace zv {

AgentState& AgentState::Get() {
  // Never destroyed: the worker may still run while the process ends.
  static AgentState* state = new AgentState;
  return *state;
}

AgentState::AgentState()
    : user_("UserQueue"), partner_("PartnerQueue"), download_("DownLoadQueue") {}

TaskQueue& AgentState::QueueFor(std::string_view source) {
  if (source == kSourceMenu || source == kSourceUI) return user_;
  if (source == kSourceHook) return download_;
  return partner_;
}

void AgentState::Enqueue(TaskQueue& queue, QueuedTask task, bool wake) {
  // One ModuleLock per task; ReleaseTasks gives back exactly one per task removed.
  ModuleLock();
  queue.Enqueue(std::move(task));
  if (wake) Wake();
}

int AgentState::ClearQueue(TaskQueue& queue) {
  std::vector<QueuedTask> removed = queue.Clear();
  if (!removed.empty()) {
    // The database's waiting rows are cleared only when real tasks were actually removed.
    auto db = ComPtr<IZvDBUtil>::Attach(new ZvDBUtil());
    db->Init();
    db->ClearWaitingSongs();
  }
  RecoTagInfo empty{};
  for (auto& t : removed)
    if (t.waiter) AnswerWaiter(*t.waiter, empty);
  ReleaseTasks(static_cast<int>(removed.size()));
  return static_cast<int>(removed.size());
}

void AgentState::ReleaseTasks(int n) {
  for (int i = 0; i < n; ++i) ModuleUnlock();
}

std::shared_ptr<SyncWaiter> AgentState::NewWaiter() {
  auto w = std::make_shared<SyncWaiter>();
  std::lock_guard lk(waiters_mu_);
  waiters_.insert(w);
  return w;
}

void AgentState::ForgetWaiter(const std::shared_ptr<SyncWaiter>& w) {
  std::lock_guard lk(waiters_mu_);
  waiters_.erase(w);
}

void AgentState::CancelAllWaiters() {
  std::set<std::shared_ptr<SyncWaiter>> all;
  {
    std::lock_guard lk(waiters_mu_);
    // The set is copied under the lock and answered outside it, so waiters_mu_ is never held while
    // w.mu is taken, and ForgetWaiter is not blocked meanwhile.
    all = waiters_;
  }
  RecoTagInfo empty{};
  for (auto& w : all) AnswerWaiter(*w, empty);
}

std::shared_ptr<UiLink> AgentState::ui() {
  std::lock_guard lk(ui_mu_);
  // The desktop link is created on first use unless SetUiLink already put one in place.
  if (!ui_) ui_ = MakeDesktopUiLink();
  return ui_;
}

void AgentState::SetUiLink(std::shared_ptr<UiLink> link) {
  std::lock_guard lk(ui_mu_);
  ui_ = std::move(link);
}

void AgentState::EnsureWorker() {
  std::lock_guard lk(worker_mu_);
  if (worker_started_) return;
  worker_started_ = true;
  // The detached thread captures this; the state is never destroyed, so the pointer stays valid.
  std::thread([this] { RecognitionWorker(*this); }).detach();
  AgentLog().Log(kLogInfo, "Begin Recognise Thread.");
}

void AgentState::Wake() {
  {
    std::lock_guard lk(wake_mu_);
    // The flag is set under the mutex, so a Wake that comes before WaitForWork is not lost.
    work_pending_ = true;
  }
  wake_cv_.notify_all();
}

void AgentState::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock lk(wake_mu_);
  wake_cv_.wait_for(lk, timeout, [this] { return work_pending_; });
  // The flag is cleared after a timeout as well as after a wake.
  work_pending_ = false;
}

void AnswerWaiter(SyncWaiter& w, const RecoTagInfo& result) {
  {
    std::lock_guard lk(w.mu);
    // Only the first answer counts; later answers are ignored.
    if (w.done) return;
    w.result = result;
    w.done = true;
  }
  w.cv.notify_all();
}

}  // namespace zv
