#pragma once
// The application shell's own version, answered by "app|shell_version".

namespace shell::services {

inline constexpr const char* kShellVersion = "0.1.0";

}  // namespace shell::services
