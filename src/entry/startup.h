#pragma once
// The program's start-up sequence, with the steps a start-up test replaces.

#include <cstddef>
#include <functional>

#include "shell/app/builder.h"
#include "shell/app/context.h"
#include "shell/assets/asset_descriptor.h"

namespace vandrel {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct StartupSteps {
  // Runs on the context creation thread.
  std::function<shell::Context(shell::assets::AssetDescriptor)> build_context;
  std::function<shell::assets::AssetDescriptor()> asset_descriptor;
  std::size_t context_thread_stack = kContextThreadStack;
};

// Main thread. Registers the services, builds the context on its own thread,
// builds the application and runs the event loop. Never returns: the process
// exits with the loop's code, or with status 101 after a fatal message.
[[noreturn]] void start(const StartupSteps& steps);

}  // namespace vandrel
