#include "platform/gtk/main_loop.h"

#include <algorithm>
#include <memory>

namespace shell::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

void run_in_pool(gpointer data, gpointer) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  (*task)();
}

}  // namespace

MainLoopRuntime::MainLoopRuntime() : main_thread_(std::this_thread::get_id()) {
  int workers = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
  pool_ = g_thread_pool_new(run_in_pool, nullptr, workers, FALSE, nullptr);
}

MainLoopRuntime::~MainLoopRuntime() {
  // Let queued work finish: a store save may be among it.
  if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
}

void MainLoopRuntime::post_to_main(std::function<void()> task) {
  // An idle source on the default context is always queued, never run inline.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Task(std::move(task)), delete_task);
}

void MainLoopRuntime::spawn_blocking(std::function<void()> task) {
  g_thread_pool_push(pool_, new Task(std::move(task)), nullptr);
}

}  // namespace shell::gtk
