#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace shell {

// RGBA pixels, rows top to bottom, usually static data.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace shell
