#pragma once
#include <string>
#include <string_view>

namespace shell {

// Decodes "%XX" escapes into bytes; a "%" not followed by two hex digits
// stays as it is. The result need not be valid UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace shell
