/*
 * Keeps the main-thread mark in two process-wide atomics: the marked thread's id and its count of
 * live marks. A constructor claims the empty id or accepts a repeat by the holder. A destructor
 * clears the id when the count falls to zero, so nested marks give up the role only with the last
 * one.
 */
#include "shell/thread_role.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace shell {
namespace {

// One main thread per process; how many marks it holds.
std::atomic<std::thread::id> marked_thread{};
std::atomic<int> mark_count{0};

}  // namespace

MainThreadMark::MainThreadMark() {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id none{};
  // On failure compare_exchange_strong loads the current holder into none, so a holder other than
  // self means another thread owns the role.
  if (!marked_thread.compare_exchange_strong(none, self) && none != self)
    thread_role::broken("found another thread marked as the main thread", std::source_location::current());
  mark_count.fetch_add(1);
}

MainThreadMark::~MainThreadMark() {
  if (mark_count.fetch_sub(1) == 1) marked_thread.store(std::thread::id{});
}

namespace thread_role {

bool is_main_thread() { return marked_thread.load() == std::this_thread::get_id(); }

bool main_thread_marked() { return marked_thread.load() != std::thread::id{}; }

void broken(const char* contract, const std::source_location& where) {
  std::fprintf(stderr, "thread contract broken: %s %s (%s:%u)\n", where.function_name(), contract, where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace thread_role
}  // namespace shell
