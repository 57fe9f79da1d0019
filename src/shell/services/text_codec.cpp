#include "shell/services/text_codec.h"

#include <glib.h>

namespace shell::services {
bool is_valid_utf8(std::string_view text) {
  // With an explicit length GLib refuses embedded NULs too.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace shell::services
