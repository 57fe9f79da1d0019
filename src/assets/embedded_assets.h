#pragma once
// The interface's files, embedded by the build (asset_table over ui/build,
// or over src/assets/placeholder when the interface is not built).

#include "shell/assets/asset_descriptor.h"

namespace vandrel {

// Static data only: cheap to call, safe from any thread.
shell::assets::AssetDescriptor embedded_asset_descriptor();

}  // namespace vandrel
