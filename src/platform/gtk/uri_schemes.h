#pragma once
// The page's own origin ("app") and the request endpoint ("ipc") as custom
// URI schemes of the web context.

#include <webkit2/webkit2.h>

#include "platform/gtk/worker_pool.h"

namespace shell {
class AppCore;
}

namespace shell::gtk {

// Main thread. Assets are decoded on `asset_workers`; `app` and
// `asset_workers` must outlive the web context.
void register_uri_schemes(WebKitWebContext* context, AppCore& app, WorkerPool& asset_workers);

}  // namespace shell::gtk
