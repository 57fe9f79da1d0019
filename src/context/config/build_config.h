#pragma once

#include "shell/config/config.h"

namespace vandrel {

inline constexpr const char* kProductName = "Vandrel";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "dev.tolvane.vandrel";

// This program's configuration record: identity, the window "main", build
// and bundle data. The same record on every call; reads nothing from outside.
shell::config::Config build_config();

// The window "main".
shell::config::WindowConfig main_window_config();

}  // namespace vandrel
