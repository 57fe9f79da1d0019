#pragma once
#include <gtk/gtk.h>

#include <optional>

#include "shell/config/config.h"
#include "shell/image.h"

namespace shell::gtk {

// Main thread. A native window for `config`: title, size, size limits,
// resizability, decorations and the icon (the default window icon when the
// definition has none of its own).
GtkWindow* create_window(const config::WindowConfig& config, const std::optional<Image>& icon);

}  // namespace shell::gtk
