// The real start-up sequence with one step made to fail, for the start-up
// tests: "thread" (the context thread cannot start), "context" (building
// the context fails on its thread) or "access" (the window's grant does not
// resolve against the manifest table it is given).
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "assets/embedded_assets.h"
#include "context/application_context.h"
#include "context/permissions/main_window_access.h"
#include "entry/startup.h"

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  vandrel::StartupSteps steps{
      .build_context = vandrel::build_application_context,
      .asset_descriptor = vandrel::embedded_asset_descriptor,
  };
  if (mode == "thread") {
    steps.context_thread_stack = std::size_t{1} << 62;  // no system gives a stack this large
  } else if (mode == "context") {
    steps.build_context = [](shell::assets::AssetDescriptor) -> shell::Context {
      throw std::runtime_error("called `Result::unwrap()` on an `Err` value: broken table");
    };
  } else if (mode == "access") {
    steps.build_context = [](shell::assets::AssetDescriptor) -> shell::Context {
      (void)vandrel::resolve_main_window_access(shell::acl::ManifestTable{});
      return {};
    };
  } else {
    std::fprintf(stderr, "usage: startup_probe thread|context|access\n");
    return 2;
  }
  vandrel::start(steps);
}
