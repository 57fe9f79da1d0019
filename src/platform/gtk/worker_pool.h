#pragma once
// A GLib thread pool that knows how much of its work is still running, so
// the exit can wait for it within a bound.

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>

namespace shell::gtk {

class WorkerPool {
 public:
  // Main thread. Up to `threads` workers, started as work arrives.
  explicit WorkerPool(int threads);
  // Main thread. Does not wait: work still running finishes on its own.
  ~WorkerPool();

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread. Runs `task` on one of the workers.
  void push(std::function<void()> task);

  // Any thread but a worker's. Waits until every task pushed so far, and
  // every task those push, has finished, or until `limit` has passed.
  // True when nothing is left running.
  bool drain(std::chrono::milliseconds limit);

 private:
  struct Counter;
  std::shared_ptr<Counter> counter_;  // shared with the tasks, which may outlive the pool
  GThreadPool* pool_ = nullptr;
};

}  // namespace shell::gtk
