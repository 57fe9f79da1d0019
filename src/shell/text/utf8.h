#pragma once
// UTF-8 checks the request wire and the services share.

#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc/percent_decoding.h"

namespace shell {

// Well-formed UTF-8 without NUL characters (which no path may hold).
bool is_valid_utf8(std::string_view text);

// `text` for a message: valid UTF-8 stays, every other byte (and NUL) is
// written as "\xHH". The result is always valid UTF-8.
std::string escape_invalid_utf8(std::string_view text);

// Paths reach the page as JSON text, which must be UTF-8: this is the one
// refusal of a path that is not. Nothing when `path` is UTF-8; otherwise
// "path is not a valid UTF-8", the file write's own text, followed by the
// path (other bytes escaped) unless `shown` is Bare.
enum class PathShown { Named, Bare };
std::optional<std::string> non_utf8_path_refusal(std::string_view path, PathShown shown = PathShown::Named);

}  // namespace shell
