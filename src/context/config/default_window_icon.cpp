/*
 * Wraps the generated RGBA pixel array as a square shell image of kDefaultWindowIconSize on each
 * side.
 */
#include "context/config/default_window_icon.h"

#include "context/config/default_window_icon_pixels.h"

namespace vandrel {

shell::Image default_window_icon() {
  return shell::Image{kDefaultWindowIconRgba, kDefaultWindowIconSize, kDefaultWindowIconSize};
}

}  // namespace vandrel
