/*
 * Declares the builder of this program's package record (name, version, authors, description).
 */
#pragma once

#include "shell/config/package_info.h"

namespace vandrel {

shell::config::PackageInfo build_package_info();

}  // namespace vandrel
