#pragma once
// The configuration record: the program's fixed settings tree, compiled
// into the program and read-only once the application is built.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/config/app_config.h"
#include "shell/config/build_section.h"
#include "shell/config/bundle_config.h"
#include "shell/config/package_info.h"
#include "shell/config/window_config.h"
#include "shell/invocation.h"

namespace shell::config {

struct Config {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;  // as text; the package information holds it parsed
  // Reverse-domain name; the per-user folders are named after it.
  std::string identifier;
  BuildSection build;
  // The windows created at set-up (those whose `create` is set), in order.
  // Part of the app section; kept at the top for the shell's convenience.
  std::vector<WindowConfig> windows;
  AppConfig app;
  BundleConfig bundle;
  // Service name -> what that service is given at set-up.
  std::map<std::string, Json> service_settings;

  bool operator==(const Config&) const = default;
};

}  // namespace shell::config
