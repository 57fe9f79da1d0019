#pragma once
// How the program was built. Build-time data only: at run time the page
// always comes from the embedded asset table.

#include <optional>
#include <string>
#include <vector>

#include "shell/config/url.h"

namespace shell::config {

struct BuildSection {
  std::optional<Url> dev_url;                // development server
  std::optional<std::string> frontend_dist;  // folder whose files form the asset table
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  std::optional<std::string> runner;
  bool remove_unused_commands = false;
  bool operator==(const BuildSection&) const = default;
};

}  // namespace shell::config
