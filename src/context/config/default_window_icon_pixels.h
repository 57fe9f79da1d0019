#pragma once
// The window icon's pixels, generated at build time by tools/icon_render.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vandrel {

inline constexpr std::uint32_t kDefaultWindowIconSize = 16;
inline constexpr std::size_t kDefaultWindowIconBytes = kDefaultWindowIconSize * kDefaultWindowIconSize * 4;

// RGBA, rows top to bottom.
extern const std::array<std::uint8_t, kDefaultWindowIconBytes> kDefaultWindowIconRgba;

}  // namespace vandrel
