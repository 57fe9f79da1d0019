/*
 * Rasterises the icon by point sampling a 16 x 16 design grid. amber_covers tests a point against
 * the amber figure, a centre disc plus a ring with a gap. figure_at tests the point, then its
 * mirror through (8, 8) for the cyan figure. render_icon averages many sample points per pixel
 * into coverage alpha and blended colour. to_grey_alpha turns that result into grey plus alpha.
 */
#include "icon_drawing.h"

#include <cmath>

namespace vandrel::icon_render {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};
// Channel values on the 0 to 255 scale, kept as doubles for blending.
constexpr Rgb kAmber{255, 193, 49};
constexpr Rgb kCyan{36, 200, 219};

// The amber figure; the cyan one is the same turned 180 degrees about (8, 8).
constexpr double kCentreX = 9.0;
constexpr double kCentreY = 6.25;
constexpr double kInnerRadius = 3.5;
constexpr double kOuterRadius = 4.75;
constexpr double kDiscRadius = 1.25;
// The ring is left out between these angles (degrees, clockwise from +x).
constexpr double kGapFrom = 75.0;
constexpr double kGapTo = 200.0;

// Example: (13, 6.25) has r = 4 and angle 0, so it is covered; (9, 11) has r = 4.75 and angle 90,
// inside the gap, so it is not.
bool amber_covers(double x, double y) {
  const double dx = x - kCentreX;
  const double dy = y - kCentreY;
  const double r = std::hypot(dx, dy);
  if (r <= kDiscRadius) return true;
  if (r < kInnerRadius || r > kOuterRadius) return false;
  double angle = std::atan2(dy, dx) * 180.0 / kPi;  // y grows downward: clockwise
  // atan2 returns (-180, 180]; this moves it into [0, 360) to match the gap bounds.
  if (angle < 0) angle += 360.0;
  return !(angle > kGapFrom && angle < kGapTo);
}

// Rounds to nearest and clamps to 0..255 before narrowing.
std::uint8_t to_byte(double value) {
  const double rounded = std::round(value);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

Figure figure_at(double x, double y) {
  if (amber_covers(x, y)) return Figure::Amber;
  // Amber is tested first, so it wins any point both figures cover.
  if (amber_covers(16.0 - x, 16.0 - y)) return Figure::Cyan;
  return Figure::None;
}

RgbaImage render_icon(unsigned size, unsigned subsamples) {
  RgbaImage image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4, 0)};
  // At size 32 each pixel spans 0.5 design units.
  const double scale = 16.0 / size;
  const double samples = double(subsamples) * subsamples;
  for (unsigned py = 0; py < size; ++py) {
    for (unsigned px = 0; px < size; ++px) {
      unsigned amber = 0;
      unsigned cyan = 0;
      for (unsigned sy = 0; sy < subsamples; ++sy) {
        for (unsigned sx = 0; sx < subsamples; ++sx) {
          // Samples sit at cell centres: with 2 subsamples, offsets 0.25 and 0.75 of a pixel.
          const double x = (px + (sx + 0.5) / subsamples) * scale;
          const double y = (py + (sy + 0.5) / subsamples) * scale;
          switch (figure_at(x, y)) {
            case Figure::Amber: ++amber; break;
            case Figure::Cyan: ++cyan; break;
            case Figure::None: break;
          }
        }
      }
      const unsigned covered = amber + cyan;
      // Uncovered pixels keep the zeros the buffer was created with.
      if (covered == 0) continue;
      std::uint8_t* pixel = &image.rgba[(std::size_t{py} * size + px) * 4];
      // Colour is averaged over covered samples only, so edge pixels keep full colour and fade
      // through alpha: 3 amber and 1 cyan give red (765 + 36) / 4 = 200.25, stored as 200.
      pixel[0] = to_byte((amber * kAmber.r + cyan * kCyan.r) / covered);
      pixel[1] = to_byte((amber * kAmber.g + cyan * kCyan.g) / covered);
      pixel[2] = to_byte((amber * kAmber.b + cyan * kCyan.b) / covered);
      // 3 of 4 samples covered gives 191.25, stored as 191.
      pixel[3] = to_byte(255.0 * covered / samples);
    }
  }
  return image;
}

GreyAlphaImage to_grey_alpha(const RgbaImage& image) {
  GreyAlphaImage grey{image.width, image.height, {}};
  // Output has two bytes per pixel against the input's four.
  grey.grey_alpha.reserve(image.rgba.size() / 2);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    const double luma = 0.299 * image.rgba[i] + 0.587 * image.rgba[i + 1] + 0.114 * image.rgba[i + 2];
    grey.grey_alpha.push_back(to_byte(luma));
    grey.grey_alpha.push_back(image.rgba[i + 3]);
  }
  return grey;
}

}  // namespace vandrel::icon_render
