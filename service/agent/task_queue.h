// A process-wide FIFO of recognition tasks with its own lock. The queue
// never blocks its reader: the worker looks at the sizes and takes what is
// there, and is woken through the callback given at construction.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/agent/rec_task.h"

namespace zv {

class TaskQueue {
 public:
  // `on_enqueue` runs after each Enqueue, outside the queue's lock.
  explicit TaskQueue(std::string name, std::function<void()> on_enqueue = {})
      : name_(std::move(name)), on_enqueue_(std::move(on_enqueue)) {}
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  const std::string& name() const { return name_; }

  void Enqueue(QueuedTask task);
  // The front task, or nullopt when the queue is empty.
  std::optional<QueuedTask> Dequeue();
  int Size() const;
  // Removes every task and returns the real ones (placeholders left out).
  // When the queue was not empty a placeholder takes their place, so a
  // reader that counted the queue before the clear still finds a task.
  std::vector<QueuedTask> Clear();

 private:
  const std::string name_;
  const std::function<void()> on_enqueue_;
  mutable std::mutex mu_;
  std::deque<QueuedTask> tasks_;
};

}  // namespace zv
