/*
 * Builds the permission table keyed by service name, one entry per builder: the umbrella "core",
 * the nine "core:" services, and dialog, fs and store; each call runs every builder anew.
 */
#include "context/permissions/manifest_table.h"

#include "context/permissions/service_manifests.h"

namespace vandrel {

shell::acl::ManifestTable build_manifest_table() {
  using namespace permissions;
  shell::acl::ManifestTable table;
  // emplace leaves an existing key untouched, so a key repeated here would keep its first
  // manifest.
  table.emplace("core", core_manifest());
  table.emplace("core:app", core_app_manifest());
  table.emplace("core:event", core_event_manifest());
  table.emplace("core:image", core_image_manifest());
  table.emplace("core:menu", core_menu_manifest());
  table.emplace("core:path", core_path_manifest());
  table.emplace("core:resources", core_resources_manifest());
  table.emplace("core:tray", core_tray_manifest());
  table.emplace("core:webview", core_webview_manifest());
  table.emplace("core:window", core_window_manifest());
  table.emplace("dialog", dialog_manifest());
  table.emplace("fs", fs_manifest());
  table.emplace("store", store_manifest());
  return table;
}

}  // namespace vandrel
