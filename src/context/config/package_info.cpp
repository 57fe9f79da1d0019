#include "context/config/package_info.h"

#include <stdexcept>

#include "context/config/build_config.h"

namespace vandrel {

shell::config::PackageInfo build_package_info() {
  // A fixed literal: failing to parse it is a programming error.
  auto version = shell::config::SemVer::parse(kVersion);
  if (!version) throw std::logic_error(version.error().message);
  return shell::config::PackageInfo{
      .name = kProductName,
      .version = std::move(*version),
      .authors = "Tolvane",
      .description = "Crop & rename ID-card photos",
      .package_name = "vandrel",
  };
}

}  // namespace vandrel
