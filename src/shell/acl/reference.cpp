/*
 * Splits textual references into manifest key and identifier and looks them up in a manifest
 * table, yielding a pointer to the permission or set named, or monostate when nothing matches.
 */
#include "shell/acl/reference.h"

namespace shell::acl {

PermissionRef split_reference(std::string_view reference, std::string_view naming_manifest) {
  // "core:path:default" splits into "core:path" and "default".
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {std::string(naming_manifest), std::string(reference)};
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

ReferenceTarget find_reference(const ManifestTable& table, const PermissionRef& ref) {
  const auto manifest = table.find(ref.manifest);
  if (manifest == table.end()) return {};
  const Manifest& m = manifest->second;
  // "default" resolves only to the default set slot; an entry stored under that name is never
  // consulted.
  if (ref.identifier == kDefaultSetIdentifier) {
    if (m.default_set) return &*m.default_set;
    return {};
  }
  // A permission wins over a set with the same identifier.
  if (auto p = m.permissions.find(ref.identifier); p != m.permissions.end()) return &p->second;
  if (auto s = m.permission_sets.find(ref.identifier); s != m.permission_sets.end()) return &s->second;
  return {};
}

}  // namespace shell::acl
