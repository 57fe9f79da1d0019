#pragma once
#include <gtk/gtk.h>

#include <optional>

#include "shell/app/image.h"
#include "shell/config/config.h"

namespace shell::gtk {

// Main thread. A native window for `config`, not yet shown: title, size and
// its limits (kept inside the work area when asked), position or centring,
// resizability, decorations, the close button, stacking, taskbar and
// workspace hints, focus, maximised and full-screen state, class name, theme,
// transparency, `parent` (may be null) and the icon (the default window icon
// when the definition has none of its own).
GtkWindow* create_window(const config::WindowConfig& config, const std::optional<Image>& icon,
                         GtkWindow* parent = nullptr);

// Main thread. Shows the window's content, and the window itself unless the
// definition makes it invisible; takes the focus when the definition asks.
void show_window(GtkWindow* window, const config::WindowConfig& config);

}  // namespace shell::gtk
