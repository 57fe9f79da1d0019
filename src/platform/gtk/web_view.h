#pragma once
// The web context and the web view of the main window.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace shell::gtk {

struct WebViewOptions {
  std::string profile_dir;     // the web view's data and cache live here
  std::string bridge_script;   // injected at document start
  bool controlled_by_automation = false;
};

// Main thread.
WebKitWebContext* create_web_context(const std::string& profile_dir);
WebKitWebView* create_web_view(WebKitWebContext* context, const WebViewOptions& options);

// Main thread. Installs the rule that blocks every load that is not to the
// page's own origin or the request endpoint, then calls `ready`.
void install_local_only_filter(WebKitWebView* view, const std::string& store_dir, std::function<void()> ready);

}  // namespace shell::gtk
