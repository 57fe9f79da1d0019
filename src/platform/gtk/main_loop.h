#pragma once
// The GLib main loop as the shell's runtime: the one way onto the UI thread,
// and a worker pool for blocking work.

#include <glib.h>

#include <thread>

#include "shell/runtime.h"

namespace shell::gtk {

class MainLoopRuntime final : public Runtime {
 public:
  // Main thread: the thread that constructs the runtime is the UI thread.
  MainLoopRuntime();
  ~MainLoopRuntime() override;

  void post_to_main(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

 private:
  std::thread::id main_thread_;
  GThreadPool* pool_ = nullptr;
};

}  // namespace shell::gtk
