#pragma once
// Brotli compression of the assets, in parallel, with an optional cache of
// earlier results so a rebuild does not compress unchanged large files again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace asset_table {

struct CompressionRule {
  int quality = 11;
  int window_bits = 22;  // a 4 MiB ring buffer decodes faster than 16 MiB, for ~0.1 % in size
  // Files of at least this many bytes use large_quality instead: quality 11
  // costs tens of seconds on a multi-megabyte file.
  std::size_t large_size = 4u << 20;
  int large_quality = 9;
};

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> plain, int quality, int window_bits);

// One stream per input, same order. `cache` (if set) is a folder keyed by
// the plain bytes' SHA-256 and the settings. Throws on failure.
std::vector<std::vector<std::uint8_t>> compress_all(const std::vector<std::span<const std::uint8_t>>& plains,
                                                    const CompressionRule& rule,
                                                    const std::optional<std::filesystem::path>& cache);

}  // namespace asset_table
