// The agent's process-wide state, shared by every ZvRecAgent object: the
// three queues, the ended sources, the synchronous waiters, the worker and
// the link to the UI. Every queued real task holds one module reference,
// given back when the task is processed or cleared.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/records.h"
#include "service/agent/ended_sources.h"
#include "service/agent/task_queue.h"
#include "service/agent/ui_link.h"

namespace zv {

// The answer to one synchronous request.
struct SyncWaiter {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  RecoTagInfo result{};  // title, artist, album and bSuccess are answered
};

// The last result of a "TTPlayer" task, kept as the service always kept it.
struct SyncResultSlot {
  std::mutex mu;
  char title[128]{};
  char artist[128]{};
  char album[256]{};
  int status = 0;
};

class AgentState {
 public:
  static AgentState& Get();

  TaskQueue& user() { return user_; }
  TaskQueue& partner() { return partner_; }
  TaskQueue& download() { return download_; }
  EndedSources& ended() { return ended_; }
  SyncResultSlot& ttplayer_slot() { return slot_; }

  // The queue of a source tag: menu and UI share the user queue.
  TaskQueue& QueueFor(std::string_view source);

  // Appends `task` and takes its module reference. With `wake` the worker
  // is woken at once; a caller queueing a whole request wakes it once at
  // the end instead (Wake), so that the first batch is not a lone song.
  void Enqueue(TaskQueue& queue, QueuedTask task, bool wake = true);
  // Clears `queue`: deletes the database's waiting rows when real tasks were
  // removed, gives back their references and answers their synchronous
  // callers as cancelled. Returns the number of real tasks removed.
  int ClearQueue(TaskQueue& queue);
  // Gives back `n` task references.
  void ReleaseTasks(int n);

  // Synchronous callers.
  std::shared_ptr<SyncWaiter> NewWaiter();
  void ForgetWaiter(const std::shared_ptr<SyncWaiter>& w);
  // Answers every waiting synchronous caller with an empty result.
  void CancelAllWaiters();
  bool sync_used() const { return sync_used_; }
  void set_sync_used() { sync_used_ = true; }

  // The UI link; the desktop one unless replaced.
  std::shared_ptr<UiLink> ui();
  void SetUiLink(std::shared_ptr<UiLink> link);

  // Starts the worker once; it then runs for the life of the process.
  void EnsureWorker();
  // Sleeps until a task is queued or `timeout` passes.
  void WaitForWork(std::chrono::milliseconds timeout);
  // Wakes the worker to look at the queues.
  void Wake();

 private:
  AgentState();

  TaskQueue user_, partner_, download_;
  EndedSources ended_;
  SyncResultSlot slot_;

  std::mutex waiters_mu_;
  std::set<std::shared_ptr<SyncWaiter>> waiters_;
  std::atomic<bool> sync_used_{false};

  std::mutex ui_mu_;
  std::shared_ptr<UiLink> ui_;

  std::mutex worker_mu_;  // guards worker_started_
  bool worker_started_ = false;
  std::mutex wake_mu_;
  std::condition_variable wake_cv_;
  bool work_pending_ = false;
};

// Answers `w` with `result` (title, artist, album, bSuccess) and wakes it.
void AnswerWaiter(SyncWaiter& w, const RecoTagInfo& result);

}  // namespace zv
