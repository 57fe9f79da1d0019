// The dialog and store services.

#include "context/permissions/service_manifests.h"
#include "shell/acl/naming.h"

namespace vandrel::permissions {
// The permission tables keep their hand-made layout.
// clang-format off

using shell::acl::Manifest;
using shell::acl::Permission;

Manifest dialog_manifest() {
  Manifest m;
  shell::acl::add_command_permissions(m.permissions, {"message", "open", "save"});
  // The service has no "ask" or "confirm" command: both are message boxes,
  // so their permissions name "message".
  for (const char* word : {"ask", "confirm"}) {
    Permission allow = shell::acl::allow_permission("message");
    allow.identifier = std::string("allow-") + word;
    shell::acl::insert(m.permissions, std::move(allow));
    Permission deny = shell::acl::deny_permission("message");
    deny.identifier = std::string("deny-") + word;
    shell::acl::insert(m.permissions, std::move(deny));
  }
  m.default_set = shell::acl::default_set_allowing({"message", "save", "open"});
  return m;
}

Manifest store_manifest() {
  // In the default set's order; the default set names every command.
  const std::vector<std::string_view> commands{
      "load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values",
      "entries", "length", "reload", "save",
  };
  Manifest m;
  shell::acl::add_command_permissions(m.permissions, commands);
  m.default_set = shell::acl::default_set_allowing(commands);
  return m;
}

// clang-format on
}  // namespace vandrel::permissions
