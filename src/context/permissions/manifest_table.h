#pragma once
// This program's permission manifests: the thirteen services' permissions,
// sets and default sets.

#include "shell/acl/manifest.h"

namespace vandrel {

// Any thread; builds a new table on every call.
shell::acl::ManifestTable build_manifest_table();

}  // namespace vandrel
