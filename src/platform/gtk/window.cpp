/*
 * Builds a GTK top-level window from a window definition, then shows it once its content is in
 * place. create_window first works out a Placement, which shrinks the size and moves the position
 * into the monitor's work area when prevent_overflow asks. It then applies size limits, position
 * or centring, stacking, focus, state, class name, theme, transparency and icon, all before the
 * window is shown. show_window comes after the content has been added: it shows the child, shows
 * the window only when the definition is visible, and presents it when focus is asked.
 */
#include "platform/gtk/window.h"

#include <algorithm>

namespace shell::gtk {
namespace {

// The work area the window should stay inside: the monitor at its position,
// or the primary one.
GdkRectangle work_area(const config::WindowConfig& config) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  // Either coordinate being set is enough to pick the monitor under the point; the missing
  // coordinate counts as 0.
  if (config.x || config.y)
    monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(config.x.value_or(0)),
                                               static_cast<int>(config.y.value_or(0)));
  // Falls back to the primary monitor, then to the first one, for a point outside every monitor or
  // a display without a primary.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  // With no monitor at all, the area runs from 0,0 up to G_MAXINT16 on each side, so the clamping
  // below barely limits anything.
  GdkRectangle area{0, 0, G_MAXINT16, G_MAXINT16};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The size and optional top-left corner that create_window applies.
struct Placement {
  int width, height;
  std::optional<std::pair<int, int>> position;
};

Placement placement(const config::WindowConfig& config) {
  // Without prevent_overflow the definition's size and position pass through unchanged.
  Placement p{static_cast<int>(config.width), static_cast<int>(config.height), std::nullopt};
  if (config.x || config.y)
    p.position = std::pair{static_cast<int>(config.x.value_or(0)), static_cast<int>(config.y.value_or(0))};
  if (!config.prevent_overflow) return p;
  config::PreventOverflowMargin margin;
  // prevent_overflow holds either a margin or a bool: false returns unchanged, and true keeps a
  // default-constructed margin.
  if (const auto* m = std::get_if<config::PreventOverflowMargin>(&*config.prevent_overflow)) margin = *m;
  else if (!std::get<bool>(*config.prevent_overflow)) return p;
  const GdkRectangle area = work_area(config);
  // std::max keeps the room at least 1 pixel even when the margin is larger than the work area.
  const int room_w = std::max(1, area.width - static_cast<int>(margin.width));
  const int room_h = std::max(1, area.height - static_cast<int>(margin.height));
  p.width = std::min(p.width, room_w);
  p.height = std::min(p.height, room_h);
  if (p.position) {
    // The upper bound keeps the whole window inside: with an area at x 0 and 1920 wide, margin 0
    // and a width of 2500 at x 1000, the width becomes 1920 and x is clamped into [0, 0], giving
    // 0.
    p.position->first = std::clamp(p.position->first, area.x, area.x + room_w - p.width);
    p.position->second = std::clamp(p.position->second, area.y, area.y + room_h - p.height);
  }
  return p;
}

}  // namespace

GtkWindow* create_window(const config::WindowConfig& config, const std::optional<Image>& icon, GtkWindow* parent) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  const Placement place = placement(config);
  gtk_window_set_default_size(window, place.width, place.height);
  gtk_window_set_resizable(window, config.resizable);

  GdkGeometry geometry{};
  int hints = 0;
  // Min and max hints are set only when a limit is given; a missing minimum side becomes 0, and a
  // missing maximum side becomes G_MAXINT16, so that side is effectively unbounded.
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT16));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT16));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

  // A position given wins over centring.
  if (place.position) gtk_window_move(window, place.position->first, place.position->second);
  else if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  // Keep-below is dropped when always_on_top is also set, so the window does not ask for both at
  // once.
  gtk_window_set_keep_below(window, config.always_on_bottom && !config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  // A window that cannot take focus is never focused on map, even if the definition asks for
  // focus.
  gtk_window_set_focus_on_map(window, config.focus && config.focusable);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  // Requested before the window is shown; GTK hands them on when it maps.
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (parent) gtk_window_set_transient_for(window, parent);

  if (config.window_classname) {
    // The only GTK 3 call that names one window's class; deprecated, but it
    // still sets WM_CLASS when called before the window is realised.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window, config.window_classname->c_str(), config.window_classname->c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (config.theme) {
    // GTK 3 chooses light or dark for the whole program, not per window.
    g_object_set(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-application-prefer-dark-theme",
                 *config.theme == config::Theme::Dark ? TRUE : FALSE, nullptr);
  }
  if (config.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), rgba);
      gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
  }

  // An icon with zero width is skipped, leaving the default window icon.
  if (icon && icon->width > 0) {
    // The pixbuf borrows the static pixels.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                 static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    // gtk_window_set_icon keeps its own reference, so the one from gdk_pixbuf_new_from_data is
    // dropped here.
    g_object_unref(pixbuf);
  }
  return window;
}

void show_window(GtkWindow* window, const config::WindowConfig& config) {
  // The child is shown even when the window stays hidden, so a later gtk_widget_show on the window
  // brings up its content too.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_show_all(child);
  if (!config.visible) return;
  gtk_widget_show(GTK_WIDGET(window));
  // Present only after showing: it raises the window and gives it the focus.
  if (config.focus && config.focusable) gtk_window_present(window);
}

}  // namespace shell::gtk
