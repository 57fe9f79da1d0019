#pragma once
// Icon container files: Windows ICO and Apple ICNS.

#include <cstdint>
#include <vector>

#include "icon_drawing.h"

namespace vandrel::icon_render {

// One image per entry, in the order given. Images up to 255 px are stored as
// 32-bit bitmaps with an AND mask; 256 px images as PNG.
std::vector<std::uint8_t> encode_ico(const std::vector<RgbaImage>& images);

struct IcnsEntry {
  char type[4];  // e.g. "ic07"
  RgbaImage image;
};

// Every entry holds a PNG.
std::vector<std::uint8_t> encode_icns(const std::vector<IcnsEntry>& entries);

}  // namespace vandrel::icon_render
