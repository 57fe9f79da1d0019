#pragma once
// The access this program grants its one window, "main", in resolved form.

#include "shell/acl/manifest.h"
#include "shell/acl/resolved_access.h"

namespace vandrel {

// Resolves the grant of the window "main" against `manifests` (the table of
// build_manifest_table). The built-in grant always resolves; a table that
// cannot resolve it throws std::runtime_error naming the reason.
shell::acl::ResolvedAccess resolve_main_window_access(const shell::acl::ManifestTable& manifests);

}  // namespace vandrel
