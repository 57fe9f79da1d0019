#pragma once
// Kept for window-creation requests, which this program does not offer: only
// its tests and the window test probe read definitions this way.
// Reads a window definition from JSON (window-creation requests of the
// window and web view services). Any thread.

#include <string_view>
#include <vector>

#include "shell/config/window_config.h"
#include "shell/invocation.h"
#include "shell/result.h"

namespace shell::config {

// Every member left out keeps its default. Fails on a key that is not one of
// window_config_key_names(), on a member given twice (under either of its
// names) and on a value of the wrong kind.
Result<WindowConfig> read_window_config(const Json& definition);

// Same, from JSON text. A parsed Json object cannot hold one key twice, so
// this is where a key repeated verbatim in the text is caught.
Result<WindowConfig> read_window_config_text(std::string_view text);

// The accepted key names in member order: each member's key, then its aliases.
const std::vector<std::string_view>& window_config_key_names();

}  // namespace shell::config
