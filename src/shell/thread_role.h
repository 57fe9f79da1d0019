#pragma once
// The thread a function may run on, as its header names it ("Main thread",
// "Worker thread"), checked where the function starts. A broken contract ends
// the process with a message that names the function: a main-thread-only call
// from a worker races with the main loop, and a disk call on the main thread
// can freeze the window, and neither shows up reliably any other way.
//
// The checks are compiled in when VANDREL_THREAD_CHECKS is set: in test and
// debug builds (the top-level CMakeLists.txt decides,
// and nowhere else). Otherwise they cost nothing.
//
// The main thread is the thread that holds a MainThreadMark: the runtime that
// runs the main loop (or the tests' stand-in for it) marks the thread it is
// made on. While no thread is marked, as in a unit test of a lone part, there
// is nothing to check against and every check passes.

#include <source_location>

#ifndef VANDREL_THREAD_CHECKS
#define VANDREL_THREAD_CHECKS 0
#endif

namespace shell {

class MainThreadMark {
 public:
  // Marks the calling thread as the main thread while the mark lives. Marks
  // nest on one thread; a second thread claiming the role is a fault.
  MainThreadMark();
  // The same thread that made the mark.
  ~MainThreadMark();
  MainThreadMark(const MainThreadMark&) = delete;
  MainThreadMark& operator=(const MainThreadMark&) = delete;
};

namespace thread_role {

inline constexpr bool kChecked = VANDREL_THREAD_CHECKS != 0;

// Any thread. Ends the process: `where` ran on a thread its contract excludes.
[[noreturn]] void broken(const char* contract, const std::source_location& where);
// Any thread. Whether the calling thread holds the main-thread mark, and
// whether any thread does.
bool is_main_thread();
bool main_thread_marked();

}  // namespace thread_role

// For functions whose header says "Main thread".
inline void expect_main_thread(const std::source_location& where = std::source_location::current()) {
  if constexpr (thread_role::kChecked) {
    if (thread_role::main_thread_marked() && !thread_role::is_main_thread())
      thread_role::broken("runs on the main thread only", where);
  }
}

// For functions whose header says "Worker thread": they block on the disk.
inline void expect_worker_thread(const std::source_location& where = std::source_location::current()) {
  if constexpr (thread_role::kChecked) {
    if (thread_role::is_main_thread()) thread_role::broken("must not run on the main thread", where);
  }
}

}  // namespace shell
