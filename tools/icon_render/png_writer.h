#pragma once
// Minimal PNG encoder (8-bit RGBA or grey + alpha, zlib-compressed).

#include <cstdint>
#include <vector>

#include "icon_drawing.h"

namespace vandrel::icon_render {

std::vector<std::uint8_t> encode_png(const RgbaImage& image);       // colour type 6
std::vector<std::uint8_t> encode_png(const GreyAlphaImage& image);  // colour type 4

}  // namespace vandrel::icon_render
