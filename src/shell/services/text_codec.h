#pragma once
// Small text checks the services share.

#include <string>
#include <string_view>

namespace shell::services {

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Well-formed UTF-8 without NUL characters (which no path may hold).
bool is_valid_utf8(std::string_view text);

}  // namespace shell::services
