/*
 * Decides whether the page is composited on the GPU: only when a render node exists and neither
 * Mesa's always-software switch nor a software Gallium driver asks for software rendering.
 */
#include "shell/page/gpu_compositing.h"

#include <glib.h>

namespace shell {
namespace {

// Mesa reads its boolean switches so: "1", "y", "yes", "true" in any case.
bool mesa_true(const std::optional<std::string>& value) {
  if (!value) return false;
  // The comparison ignores ASCII case, so "TRUE" counts; any other text, such as "0" or "no", is
  // false.
  for (const char* yes : {"1", "y", "yes", "true"})
    if (g_ascii_strcasecmp(value->c_str(), yes) == 0) return true;
  return false;
}

bool software_gallium_driver(const std::optional<std::string>& driver) {
  if (!driver) return false;
  // Driver names must match exactly, case included.
  for (const char* software : {"llvmpipe", "softpipe", "swr"})
    if (*driver == software) return true;
  return false;
}

}  // namespace

bool use_gpu_compositing(const GlFacts& facts) {
  if (!facts.render_node) return false;
  if (mesa_true(facts.libgl_always_software)) return false;
  if (software_gallium_driver(facts.gallium_driver)) return false;
  return true;
}

}  // namespace shell
