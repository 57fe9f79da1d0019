#pragma once
// How refusals name a JSON value they did not expect.

#include <string>

#include "shell/invocation.h"

namespace shell {

// A JSON value's kind as refusals name it: "string \"abc\"", "integer `5`", "null", ...
std::string describe_json(const Json& value);

}  // namespace shell
