/*
 * Implements TaskQueue as a deque guarded by one mutex. Enqueue appends a task, logs it and then
 * runs the callback outside the lock. Dequeue pops the front task. Clear hands back the real tasks
 * and leaves one placeholder behind.
 */
#include "service/agent/task_queue.h"

#include <cstring>

#include "platform/log.h"
#include "platform/text.h"

namespace zv {

void TaskQueue::Enqueue(QueuedTask task) {
  // The path is copied first because `task` is moved into the deque.
  std::string path(FieldView(task.data.path));
  {
    std::lock_guard lk(mu_);
    tasks_.push_back(std::move(task));
  }
  QueueLog().Log(kLogInfo, "Enqueue Data, file path is %s", path.c_str());
  // Runs after the lock is released, so the callback may call Size or Dequeue without deadlocking.
  if (on_enqueue_) on_enqueue_();
}

std::optional<QueuedTask> TaskQueue::Dequeue() {
  std::optional<QueuedTask> task;
  {
    std::lock_guard lk(mu_);
    if (tasks_.empty()) return std::nullopt;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  QueueLog().Log(kLogInfo, "Dequeue Data, file path is %s",
                 std::string(FieldView(task->data.path)).c_str());
  return task;
}

int TaskQueue::Size() const {
  std::lock_guard lk(mu_);
  return static_cast<int>(tasks_.size());
}

std::vector<QueuedTask> TaskQueue::Clear() {
  std::vector<QueuedTask> removed;
  std::lock_guard lk(mu_);
  // An empty queue stays empty and gets no placeholder.
  if (tasks_.empty()) return removed;
  for (auto& t : tasks_)
    if (!IsPlaceholder(t.data)) removed.push_back(std::move(t));
  tasks_.clear();
  QueuedTask placeholder;
  std::memcpy(placeholder.data.command, kPlaceholderCommand, sizeof kPlaceholderCommand);
  tasks_.push_back(std::move(placeholder));
  return removed;
}

}  // namespace zv
