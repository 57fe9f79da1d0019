#pragma once
// JSON from outside the program (a request's arguments, a store file) is
// parsed here and nowhere else. Its nesting is limited: copying, writing out,
// comparing and converting a value recurse once per level, so a value nested
// deep enough would end the process on a stack overflow wherever it went
// next.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "shell/invocation.h"

namespace shell {

inline constexpr std::size_t kMaxJsonDepth = 512;

struct JsonInputError {
  bool too_deep = false;  // else: not JSON
  // When too deep inside an object: the top-level member that nests so deep.
  std::string member;
};

// Nothing recurses over the text: the nesting is measured before the parse.
std::variant<Json, JsonInputError> parse_json_input(std::string_view text);

// "nested deeper than 512 levels"
std::string too_deep_reason();

}  // namespace shell
