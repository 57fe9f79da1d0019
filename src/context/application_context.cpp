/*
 * Assembles the shell context from compiled-in data only: configuration, an asset provider over
 * the given descriptor, package data, the default window icon and a runtime authority; no app icon
 * or service page scripts are set.
 */
#include "context/application_context.h"

#include "context/config/build_config.h"
#include "context/config/default_window_icon.h"
#include "context/config/package_info.h"
#include "context/permissions/main_window_access.h"
#include "context/permissions/manifest_table.h"
#include "shell/assets/asset_provider.h"

namespace vandrel {

shell::Context build_application_context(shell::assets::AssetDescriptor assets) {
  shell::Context context;
  context.config = build_config();
  context.assets = shell::assets::make_asset_provider(std::move(assets));
  context.package_info = build_package_info();
  context.app_icon = std::nullopt;
  context.default_window_icon = default_window_icon();

  auto manifests = build_manifest_table();
  // Access is resolved against the table while it is still intact; only afterwards do table and
  // access move into the authority, which holds both.
  auto access = resolve_main_window_access(manifests);
  context.runtime_authority = shell::acl::RuntimeAuthority(std::move(manifests), std::move(access));

  context.service_page_scripts = std::nullopt;
  context.pattern = shell::PagePattern::Plain;
  return context;
}

}  // namespace vandrel
