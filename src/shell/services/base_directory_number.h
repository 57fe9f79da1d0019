#pragma once
// The page names standard folders by number: 1 = Audio ... 23 = Template, in
// the order BaseDirectory declares them.

#include <optional>

#include "shell/folders/base_dirs.h"
#include "shell/invocation.h"
#include "shell/services/args.h"

namespace shell::services {

inline std::optional<BaseDirectory> base_directory_from_number(const Json& value) {
  auto number = non_negative_integer(value);
  if (!number) return std::nullopt;
  auto n = *number;
  if (n < 1 || n > static_cast<std::uint64_t>(BaseDirectory::Template) + 1) return std::nullopt;
  return static_cast<BaseDirectory>(n - 1);
}

}  // namespace shell::services
