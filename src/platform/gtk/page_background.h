#pragma once
// The page's background colour on the window and its web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// Main thread, before the window is shown. The window and the view carry the
// page's own background (#191b1f) from their first frame: without it the
// window shows the theme's light background, and the view white, until the
// page paints.
void paint_page_background(GtkWindow* window, WebKitWebView* view);

}  // namespace shell::gtk
