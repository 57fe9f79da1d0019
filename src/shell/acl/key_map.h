#pragma once
// The ordered map every access table uses.

#include <functional>
#include <map>
#include <string>

namespace shell::acl {

// Keys compare as unsigned bytes, the shorter key first on a common prefix
// (std::char_traits<char> compares as unsigned char), so "allow-emit" <
// "allow-emit-to" < "allow-listen". std::less<> allows lookups by
// string_view without a copy.
template <typename Value>
using KeyMap = std::map<std::string, Value, std::less<>>;

}  // namespace shell::acl
