#pragma once
// ASCII rules for text that is ASCII by definition (header names, schemes,
// hex escapes, drive letters), whatever the process's locale says.

#include <string>
#include <string_view>

namespace shell {

// 'A'-'Z' lowered; every other byte stays.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// 0-15 for a hex digit of either case, -1 for anything else.
int hex_digit_value(char c);

}  // namespace shell
