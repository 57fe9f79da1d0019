#pragma once
// Semantic versions (major.minor.patch[-pre-release][+build]).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // empty: none; dot-separated identifiers otherwise
  std::string build_metadata;  // empty: none

  // Strict: no leading zeros in numbers, no empty identifiers, no "v" prefix.
  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  bool operator==(const SemVer&) const = default;
  // Version precedence; build metadata only breaks ties so that the order
  // agrees with ==.
  std::strong_ordering operator<=>(const SemVer& other) const;
};

}  // namespace shell::config
