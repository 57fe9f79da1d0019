// The web view and window services: naming-rule permissions, a default set
// of read-only queries.

#include "context/permissions/service_manifests.h"
#include "shell/acl/naming.h"

namespace vandrel::permissions {
// The permission tables keep their hand-made layout.
// clang-format off

using shell::acl::Manifest;

// The web view service has 18 commands with naming-rule permissions, written alphabetically.
Manifest core_webview_manifest() {
  Manifest m;
  shell::acl::add_command_permissions(m.permissions, {
      "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
      "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
      "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
      "webview_size",
  });
  // Only four commands are allowed by default: the three view queries and
  // internal_toggle_devtools; creating, reparenting, moving, resizing, showing, hiding or closing
  // views, printing, zoom and clearing browsing data all need an explicit grant.
  m.default_set = shell::acl::default_set_allowing({
      "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
  });
  return m;
}

// The window service has 78 commands with naming-rule permissions, written alphabetically.
Manifest core_window_manifest() {
  Manifest m;
  shell::acl::add_command_permissions(m.permissions, {
      "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
      "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "scene_identifier",
      "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
      "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
      "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
      "set_focus", "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events",
      "set_max_size", "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon",
      "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
      "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
      "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
      "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize",
  });
  // The default set's 28 entries follow their own order, not the alphabetical one; all but
  // internal_toggle_maximize are named as queries of position, size, state, monitors, cursor or
  // theme, so every set_ command, show, hide, close, create, destroy and the dragging commands
  // need an explicit grant.
  m.default_set = shell::acl::default_set_allowing({
      "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
      "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
      "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
      "internal_toggle_maximize",
  });
  return m;
}

// clang-format on
}  // namespace vandrel::permissions
