#pragma once
#include <string>

namespace shell {

// A fresh key for this run: 16 bytes from the system's random source, Z85
// encoded (20 characters). The page's bridge sends it with every request.
std::string generate_invoke_key();

}  // namespace shell
