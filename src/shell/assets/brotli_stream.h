#pragma once
// Decoding one stored Brotli stream.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/invocation.h"

namespace shell::assets {

// Any thread. The plain bytes, or nothing when the stream is corrupt,
// truncated or followed by stray bytes. The output buffer starts with room
// for `expected_size` bytes, or for the compressed length when that is 0.
std::optional<Bytes> decode_brotli(std::span<const std::uint8_t> compressed, std::size_t expected_size = 0);

}  // namespace shell::assets
