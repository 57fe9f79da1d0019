#pragma once
// Letting WebKitWebDriver drive the real program (test builds only). The
// support stays dormant unless the driver itself started the process.

#include <webkit2/webkit2.h>

namespace shell::gtk {

// True in an automation build when WebKitWebDriver started this process
// (the driver sets WEBKIT_INSPECTOR_SERVER for the program it launches).
bool started_by_webdriver();

// Main thread. Answers the driver's sessions with the main window's view.
// `view` must be the view created as controlled by automation.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace shell::gtk
