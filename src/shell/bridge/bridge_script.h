#pragma once
#include <string>
#include <string_view>

namespace shell {

// The page's bridge: defines window.__shell before the page's own scripts
// run. `invoke_key` is sent with every request.
std::string bridge_script(std::string_view invoke_key);

// Script that delivers an app event to the page's listeners.
std::string event_dispatch_script(std::string_view event, const std::string& payload_json);

}  // namespace shell
