#include "context/config/default_window_icon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "icon_drawing.h"

using vandrel::icon_render::Figure;
using vandrel::icon_render::figure_at;
using vandrel::icon_render::render_icon;

TEST(DefaultWindowIcon, IsSixteenSquareRgba) {
  const shell::Image icon = vandrel::default_window_icon();
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  EXPECT_EQ(icon.rgba.size(), 1024u);
}

TEST(DefaultWindowIcon, DrawingRuleGeometry) {
  // Points on each ring's mid-circle (radius 4.125) at an angle, clockwise from +x.
  const auto on_ring = [](double cx, double cy, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    return std::pair{cx + 4.125 * std::cos(a), cy + 4.125 * std::sin(a)};
  };
  struct Case {
    std::pair<double, double> at;
    Figure figure;
  };
  const Case cases[] = {
      {{9.0, 6.25}, Figure::Amber},       // amber dot
      {{7.0, 9.75}, Figure::Cyan},        // cyan dot
      {{9.0 + 2.4, 6.25}, Figure::None},  // between dot and ring
      {on_ring(9.0, 6.25, 0), Figure::Amber},
      {on_ring(9.0, 6.25, 270), Figure::Amber},
      {on_ring(9.0, 6.25, 74), Figure::Amber},   // just before the gap
      {on_ring(9.0, 6.25, 201), Figure::Amber},  // just after it
      {on_ring(9.0, 6.25, 100), Figure::None},   // in the gap (lower left)
      {on_ring(7.0, 9.75, 180), Figure::Cyan},
      {on_ring(7.0, 9.75, 254), Figure::Cyan},
      {on_ring(7.0, 9.75, 21), Figure::Cyan},
      {on_ring(7.0, 9.75, 280), Figure::None},  // in the cyan gap (upper right)
      {{0.5, 0.5}, Figure::None},
      {{15.5, 15.5}, Figure::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(figure_at(c.at.first, c.at.second), c.figure) << c.at.first << "," << c.at.second;
  }
  // Colours of fully covered pixels are the figures' own.
  const auto drawn = render_icon(16, 16);
  const std::uint8_t* amber_centre = &drawn.rgba[(6 * 16 + 9) * 4];  // inside the amber dot
  EXPECT_EQ(amber_centre[3], 255);
  EXPECT_EQ(amber_centre[0], 255);
  EXPECT_EQ(amber_centre[1], 193);
  EXPECT_EQ(amber_centre[2], 49);
  const std::uint8_t* cyan_centre = &drawn.rgba[(9 * 16 + 6) * 4];
  EXPECT_EQ(cyan_centre[0], 36);
  EXPECT_EQ(cyan_centre[1], 200);
  EXPECT_EQ(cyan_centre[2], 219);
}
