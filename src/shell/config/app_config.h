#pragma once
// The app-wide switches and the page's security settings.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/invocation.h"

namespace shell::config {

// How the page talks to the shell: directly, or through an isolation frame
// whose files live in `isolation_dir`.
struct PagePatternConfig {
  enum class Kind { Plain, Isolation };
  Kind kind = Kind::Plain;
  std::optional<std::string> isolation_dir;
  bool operator==(const PagePatternConfig&) const = default;
};

struct AssetProtocolConfig {
  bool enabled = false;
  std::vector<std::string> scope;
  bool operator==(const AssetProtocolConfig&) const = default;
};

struct SecurityConfig {
  // No policy: the asset server sends none and injects nothing into pages.
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  AssetProtocolConfig asset_protocol;
  PagePatternConfig pattern;
  // Extra response headers for served assets.
  std::map<std::string, std::string> headers;
  // Capabilities written inline in the configuration (access tables are
  // resolved separately).
  std::vector<Json> capabilities;
  bool operator==(const SecurityConfig&) const = default;
};

struct AppConfig {
  SecurityConfig security;
  bool global_api = false;  // expose the bridge under a global name beyond the shell's own
  bool macos_private_api = false;
  bool enable_gtk_app_id = false;  // use the identifier as the GTK application id
  bool operator==(const AppConfig&) const = default;
};

}  // namespace shell::config
