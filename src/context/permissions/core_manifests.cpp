// The umbrella manifest "core" and the core services whose permissions all
// follow the naming rule.

#include "context/permissions/service_manifests.h"
#include "shell/acl/naming.h"

namespace vandrel::permissions {
// The permission tables keep their hand-made layout.
// clang-format off
namespace {

using shell::acl::Manifest;
using Commands = std::vector<std::string_view>;

// A service whose default set is the allow permission of every command;
// `commands` is written in the default set's order.
Manifest all_by_default(const Commands& commands) {
  // Both steps read the same list, so the per-command permissions and the default set name the
  // same commands, the set in the list's order.
  Manifest m;
  shell::acl::add_command_permissions(m.permissions, commands);
  m.default_set = shell::acl::default_set_allowing(commands);
  return m;
}

}  // namespace

// The umbrella manifest has no permissions of its own; its default set only names the default sets
// of the nine core services built below, so one grant of "core:default" stands for all of them.
Manifest core_manifest() {
  Manifest m;
  m.default_set = shell::acl::make_set("default", {
      "core:path:default",
      "core:event:default",
      "core:window:default",
      "core:webview:default",
      "core:app:default",
      "core:image:default",
      "core:resources:default",
      "core:menu:default",
      "core:tray:default",
  });
  return m;
}

// Permissions and default set are listed separately here: all fifteen commands get permissions,
// but the default set allows only eight queries and listener commands, leaving app_hide, app_show,
// default_window_icon, the two data-store commands, set_app_theme and set_dock_visibility to
// explicit grants.
Manifest core_app_manifest() {
  Manifest m;
  shell::acl::add_command_permissions(m.permissions, {
      "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
      "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
      "set_app_theme", "set_dock_visibility", "supports_multiple_windows",
      "shell_version",  // the framework-version query
      "version",
  });
  m.default_set = shell::acl::default_set_allowing({
      "version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows",
  });
  return m;
}

// Event, image, resources, menu, path and tray are plain cases where every command is allowed by
// default.
Manifest core_event_manifest() { return all_by_default({"listen", "unlisten", "emit", "emit_to"}); }

Manifest core_image_manifest() { return all_by_default({"new", "from_bytes", "from_path", "rgba", "size"}); }

Manifest core_menu_manifest() {
  // All 22 menu commands, including the two for_nsapp setters, end up in the default set.
  return all_by_default({
      "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
      "is_checked", "set_checked", "set_icon",
  });
}

Manifest core_path_manifest() {
  return all_by_default({
      "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
  });
}

Manifest core_resources_manifest() { return all_by_default({"close"}); }

// All 12 tray commands are in the default set.
Manifest core_tray_manifest() {
  return all_by_default({
      "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click",
  });
}

// clang-format on
}  // namespace vandrel::permissions
