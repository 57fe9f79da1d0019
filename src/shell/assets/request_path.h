#pragma once
// From a request URL of the page's own origin to asset paths and keys.

#include <string>
#include <string_view>

namespace shell::assets {

// The URL's path relative to `origin` ("app://localhost"): query and
// fragment cut off, one trailing "/" dropped, percent-decoded (invalid UTF-8
// becomes U+FFFD), one leading "/" dropped; "index.html" when nothing is left.
// A URL of another origin yields "index.html" as well.
std::string request_path(std::string_view url, std::string_view origin);

// The table key of a path: segments split at "/" and "\", empty and "."
// segments dropped, ".." kept, joined with "/" behind a leading "/".
std::string asset_key(std::string_view path);

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD (one per
// maximal ill-formed subpart).
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell::assets
