#pragma once
// Whether the web view composites its layers on the GPU.

#include <optional>
#include <string>

namespace shell {

// What the platform layer finds out about GL on this machine.
struct GlFacts {
  bool render_node = false;  // a DRM render node this process can open
  // Mesa's switches, as the environment gives them (absent when unset).
  std::optional<std::string> libgl_always_software;
  std::optional<std::string> gallium_driver;
};

// Compositing puts every layer and decoded photo into GL textures. Where GL
// is software (no render node, or Mesa told to use its software renderers)
// that keeps a second copy of each photo and spends the page's CPU in the
// renderer, while the CPU painter draws this page's one picture and frame at
// once: compositing is turned off there. With hardware GL the engine's
// default stands.
bool use_gpu_compositing(const GlFacts& facts);

}  // namespace shell
