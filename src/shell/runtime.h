#pragma once
// The one way between threads. The platform backend provides the real runtime
// (the GLib main loop and a worker pool); tests use one that queues
// main-thread work the same way. Each holds the MainThreadMark
// (shell/thread_role.h) of the thread it was made on.

#include <functional>

namespace shell {

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Any thread. Queues `task` to run on the main (UI) thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  // Any thread. Runs `task` on a worker thread of the asynchronous runtime.
  virtual void spawn_blocking(std::function<void()> task) = 0;

  // Any thread. True when called on the main thread.
  virtual bool on_main_thread() const = 0;
};

}  // namespace shell
