#pragma once
// The web context and the web view of the main window.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/config/window_config.h"

namespace shell::gtk {

struct WebViewOptions {
  std::string profile_dir;    // the web view's data and cache live here
  std::string bridge_script;  // injected at document start
  bool controlled_by_automation = false;
  // The window definition's web view members: user agent, private browsing,
  // developer tools, background colour and transparency, scripts on or off.
  const config::WindowConfig* definition = nullptr;
};

// Main thread.
WebKitWebContext* create_web_context(const std::string& profile_dir);
WebKitWebView* create_web_view(WebKitWebContext* context, const WebViewOptions& options);

// Main thread. Installs the rule that blocks every load that is not to the
// page's own origin or the request endpoint, then calls `done` with nothing,
// or with the reason the rule could not be installed (it is compiled into
// `store_dir`, so an unwritable folder or a full disk fail it).
void install_local_only_filter(WebKitWebView* view, const std::string& store_dir,
                               std::function<void(std::optional<std::string>)> done);

// Main thread. Shows a plain message in `view` instead of the page, without
// the bridge.
void show_refusal(WebKitWebView* view, const std::string& heading, const std::string& text);

}  // namespace shell::gtk
