#pragma once
// A parsed absolute URL (scheme, authority, path, query, fragment).

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::config {

// Components keep their percent escapes as written, so that to_string gives
// back the URL that was parsed (scheme in lower case, "/" for an empty http(s)
// path).
struct Url {
  std::string scheme;  // lower case
  std::optional<std::string> userinfo;
  std::optional<std::string>
      host;  // an IPv6 literal without its brackets; absent for URLs without an authority ("data:...")
  std::optional<int> port;
  std::string path;  // "/" for http(s) URLs given without a path
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Absolute URLs only; text with white space or control characters is refused.
  static Result<Url> parse(std::string_view text);
  std::string to_string() const;

  bool operator==(const Url&) const = default;
};

}  // namespace shell::config
