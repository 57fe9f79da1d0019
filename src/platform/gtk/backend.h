#pragma once
// Builds the application on GTK + WebKitGTK and runs its event loop.

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/gtk/folder_picker.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/worker_pool.h"
#include "shell/app/app_core.h"
#include "shell/app/builder.h"
#include "shell/app/context.h"
#include "shell/page/page_restarts.h"
#include "shell/result.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace shell::gtk {

class Backend {
 public:
  // Main thread. The shell's build: the application manager, the event loop
  // and its window system, the core services, the managed states and the
  // channel service, then every service set up in list order.
  static Result<std::unique_ptr<Backend>> build(Builder builder, Context context);

  // Main thread. Runs the event loop until the main window closes; creates
  // the configured windows once the loop is ready. Returns the exit code.
  int run();

  ~Backend();

  // How long the exit waits for file work still running on the workers.
  static constexpr std::chrono::seconds kExitDrainLimit{10};

 private:
  Backend() = default;
  void on_ready();
  Result<void> create_windows();
  // Main thread: the view's web process has ended.
  void on_web_process_ended(WebKitWebView* view, PageEnd how);

  MainLoopRuntime runtime_;
  // The page's own files are served on workers of their own, so file reads
  // stuck on a dead mount cannot hold them up.
  WorkerPool asset_workers_{static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u))};
  FolderPicker picker_;
  std::unique_ptr<AppCore> app_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* main_window_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  std::string main_address_;
  std::string product_name_;
  bool main_page_loaded_ = false;  // since the last refusal or message
  PageRestarts page_restarts_;
  std::string filter_temp_dir_;  // the network filter's folder when the profile cannot hold it
};

}  // namespace shell::gtk
