#pragma once
// PLACEHOLDER: the configuration record; replaced by the full record.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/ipc.h"

namespace shell::config {

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  std::string title = "Shell App";
};

struct Config {
  std::string identifier;
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::vector<WindowConfig> windows;
  std::map<std::string, Json> service_settings;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

}  // namespace shell::config
