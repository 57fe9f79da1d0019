#pragma once
// SHA-256 digests (GLib) for script hashes and the compression cache.

#include <cstdint>
#include <span>
#include <string>

namespace asset_table {

std::string sha256_hex(std::span<const std::uint8_t> bytes);
// "'sha256-" + Base64 of the SHA-256 digest + "'", a content-security-policy source.
std::string csp_sha256_source(std::span<const std::uint8_t> bytes);

}  // namespace asset_table
