#pragma once

#include "shell/app/image.h"

namespace vandrel {

// The icon of every window that names none of its own: 16 x 16 RGBA over
// static data.
shell::Image default_window_icon();

}  // namespace vandrel
