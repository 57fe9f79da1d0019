#pragma once
// The application context of Vandrel: everything fixed when it is built.

#include "shell/app/context.h"
#include "shell/assets/asset_descriptor.h"

namespace vandrel {

// Context creation thread. Builds the whole context from the asset
// descriptor and tables compiled into the program; reads nothing from disk
// or the environment. Throws if any step fails.
shell::Context build_application_context(shell::assets::AssetDescriptor assets);

}  // namespace vandrel
