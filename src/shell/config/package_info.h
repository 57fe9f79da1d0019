#pragma once
// What the program says about itself as a package; the shell reads it.

#include <string>

#include "shell/config/semver.h"

namespace shell::config {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;

  bool operator==(const PackageInfo&) const = default;
};

}  // namespace shell::config
