#pragma once
// The GLib main loop as the shell's runtime: the one way onto the UI thread,
// and a worker pool for blocking work.

#include <chrono>
#include <thread>

#include "platform/gtk/worker_pool.h"
#include "shell/runtime.h"
#include "shell/thread_role.h"

namespace shell::gtk {

class MainLoopRuntime final : public Runtime {
 public:
  // Main thread: the thread that constructs the runtime is the UI thread.
  MainLoopRuntime();
  ~MainLoopRuntime() override;

  void post_to_main(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // Main thread, once the loop has ended. Waits for the blocking work still
  // running (a write, a store save) for at most `limit`; true when all of it
  // finished.
  bool drain(std::chrono::milliseconds limit) { return workers_.drain(limit); }

 private:
  MainThreadMark main_mark_;
  std::thread::id main_thread_;
  WorkerPool workers_;
};

}  // namespace shell::gtk
