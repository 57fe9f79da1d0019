#pragma once
// Permission references: "allow-open" (in the naming manifest),
// "core:path:default", "fs:allow-exists".

#include <string>
#include <string_view>
#include <variant>

#include "shell/acl/manifest.h"

namespace shell::acl {

struct PermissionRef {
  std::string manifest;    // manifest key
  std::string identifier;  // permission or set identifier, "default" for the default set
};

// Identifiers never contain a colon, so a qualified reference splits at its
// last one; a bare identifier belongs to `naming_manifest`.
PermissionRef split_reference(std::string_view reference, std::string_view naming_manifest);

// What a reference names: a permission, a set (the default set included) or
// nothing. Pointers into `table`.
using ReferenceTarget = std::variant<std::monostate, const Permission*, const PermissionSet*>;
ReferenceTarget find_reference(const ManifestTable& table, const PermissionRef& ref);

}  // namespace shell::acl
