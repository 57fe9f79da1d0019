#pragma once
// Z85: the base-85 text encoding of ZeroMQ (four bytes to five characters).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace shell {

// `data.size()` must be a multiple of 4; otherwise nothing.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> data);

extern const char kZ85Alphabet[86];

}  // namespace shell
