#pragma once
// The program's icon: two open rings with a dot at each centre, amber and
// cyan, mirrored through the picture's centre. Drawn on a 16 x 16 design
// grid and scaled to any size.

#include <cstdint>
#include <vector>

namespace vandrel::icon_render {

struct RgbaImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

struct GreyAlphaImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> grey_alpha;  // two bytes per pixel
};

enum class Figure { None, Amber, Cyan };

// Which figure covers the point (x, y) of the 16 x 16 design grid
// (y downward).
Figure figure_at(double x, double y);

// A `size` x `size` rendering. Each pixel's alpha is the share of its
// `subsamples` x `subsamples` sample grid that a figure covers; its colour is
// that figure's, blended where both cover. Fully transparent pixels are zero.
RgbaImage render_icon(unsigned size, unsigned subsamples);

// Luma (BT.601) with the same alpha, for the page icon.
GreyAlphaImage to_grey_alpha(const RgbaImage& image);

}  // namespace vandrel::icon_render
