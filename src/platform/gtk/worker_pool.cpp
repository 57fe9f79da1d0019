/*
 * Wraps a GLib thread pool with a shared count of unfinished tasks, so drain can wait for the work
 * to end. push raises the count before it queues a Job. The worker runs the Job, destroys its
 * task, and then lowers the count, waking waiters when it reaches zero. Each Job holds the Counter
 * through a shared_ptr, so the count stays valid after the pool is gone.
 */
#include "platform/gtk/worker_pool.h"

#include <condition_variable>
#include <mutex>

namespace shell::gtk {

struct WorkerPool::Counter {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t unfinished = 0;
};

namespace {

struct Job {
  std::function<void()> task;
  std::shared_ptr<void> counter;
};

}  // namespace

WorkerPool::WorkerPool(int threads) : counter_(std::make_shared<Counter>()) {
  auto run = [](gpointer data, gpointer) {
    // The worker owns the Job from here on; it is deleted when run returns.
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    job->task();
    job->task = nullptr;  // what the task holds goes before the pool counts it done
    auto* counter = static_cast<Counter*>(job->counter.get());
    std::lock_guard lock(counter->mutex);
    if (--counter->unfinished == 0) counter->idle.notify_all();
  };
  // FALSE for exclusive: threads are created on demand, up to `threads` of them.
  pool_ = g_thread_pool_new(run, nullptr, threads, FALSE, nullptr);
}

WorkerPool::~WorkerPool() {
  if (pool_) g_thread_pool_free(pool_, FALSE, FALSE);
}

void WorkerPool::push(std::function<void()> task) {
  {
    std::lock_guard lock(counter_->mutex);
    // The count rises before the Job is queued, so drain cannot see zero while a pushed task has
    // yet to run.
    ++counter_->unfinished;
  }
  g_thread_pool_push(pool_, new Job{std::move(task), counter_}, nullptr);
}

bool WorkerPool::drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(counter_->mutex);
  return counter_->idle.wait_for(lock, limit, [this] { return counter_->unfinished == 0; });
}

}  // namespace shell::gtk
