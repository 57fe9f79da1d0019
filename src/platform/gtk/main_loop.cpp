/*
 * Runs the shell's runtime on GLib's default main context: tasks for the UI thread are boxed on
 * the heap and run once from an idle source, and blocking tasks go to a worker pool.
 */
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

// At least four workers, e.g. 4 on a two-core machine and 8 on eight cores.
int worker_count() { return static_cast<int>(std::max(4u, std::thread::hardware_concurrency())); }

}  // namespace

MainLoopRuntime::MainLoopRuntime() : main_thread_(std::this_thread::get_id()), workers_(worker_count()) {}

MainLoopRuntime::~MainLoopRuntime() = default;

void MainLoopRuntime::post_to_main(std::function<void()> task) {
  // An idle source on the default context is always queued, never run inline.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Task(std::move(task)), delete_task);
}

void MainLoopRuntime::spawn_blocking(std::function<void()> task) { workers_.push(std::move(task)); }

}  // namespace shell::gtk
