#pragma once
// Small text checks the services share.

#include <string>
#include <string_view>

#include "shell/ipc/percent_decoding.h"

namespace shell::services {

// Well-formed UTF-8 without NUL characters (which no path may hold).
bool is_valid_utf8(std::string_view text);

// `text` for a message: valid UTF-8 stays, every other byte (and NUL) is
// written as "\xHH". The result is always valid UTF-8.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace shell::services
