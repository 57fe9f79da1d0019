#pragma once
// Decoding one stored Brotli stream.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/ipc.h"

namespace shell::assets {

// Any thread. The plain bytes, or nothing when the stream is corrupt,
// truncated or followed by stray bytes.
std::optional<Bytes> decode_brotli(std::span<const std::uint8_t> compressed);

}  // namespace shell::assets
