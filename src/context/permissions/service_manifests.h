/*
 * Declares the thirteen manifest builders that build_manifest_table places in its table, each
 * returning a newly built Manifest; the definitions are split over the core, dialog and store, fs
 * and window manifest sources.
 */
#pragma once
// One builder per manifest (internal to the manifest table).

#include "shell/acl/manifest.h"

namespace vandrel::permissions {

shell::acl::Manifest core_manifest();
shell::acl::Manifest core_app_manifest();
shell::acl::Manifest core_event_manifest();
shell::acl::Manifest core_image_manifest();
shell::acl::Manifest core_menu_manifest();
shell::acl::Manifest core_path_manifest();
shell::acl::Manifest core_resources_manifest();
shell::acl::Manifest core_tray_manifest();
shell::acl::Manifest core_webview_manifest();
shell::acl::Manifest core_window_manifest();
shell::acl::Manifest dialog_manifest();
shell::acl::Manifest fs_manifest();
shell::acl::Manifest store_manifest();

}  // namespace vandrel::permissions
