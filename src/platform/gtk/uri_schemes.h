#pragma once
// The page's own origin ("app") and the request endpoint ("ipc") as custom
// URI schemes of the web context.

#include <webkit2/webkit2.h>

namespace shell {
class App;
}

namespace shell::gtk {

// Main thread. `app` must outlive the web context.
void register_uri_schemes(WebKitWebContext* context, App& app);

}  // namespace shell::gtk
