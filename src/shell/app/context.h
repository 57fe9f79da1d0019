#pragma once
// The application context: everything that tells the shell what this program
// is. Built once before the application; read-only afterwards.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/authority.h"
#include "shell/app/image.h"
#include "shell/assets/asset_provider.h"
#include "shell/config/config.h"
#include "shell/invocation.h"

namespace shell {

// How the page talks to the shell: directly (no isolation frame).
enum class PagePattern { Plain };

struct Context {
  config::Config config;
  config::PackageInfo package_info;
  std::optional<Bytes> app_icon;
  std::optional<Image> default_window_icon;
  acl::RuntimeAuthority runtime_authority;
  std::unique_ptr<assets::AssetProvider> assets;
  std::optional<std::vector<std::string>> service_page_scripts;
  PagePattern pattern = PagePattern::Plain;
};

}  // namespace shell
