#pragma once
// Turning grants (permission references for some windows and pages) into
// resolved access tables.

#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/manifest.h"
#include "shell/acl/resolved_access.h"
#include "shell/result.h"

namespace shell::acl {

// What one grant gives: these permission references, to web views in windows
// matching `windows` (or web views matching `webviews`), for these pages.
struct Grant {
  std::vector<std::string> permissions;  // qualified references ("core:default", "fs:allow-exists")
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<ExecutionContext> contexts{ExecutionContext::local()};
};

// The service name page requests use for a manifest: "core:window" ->
// "window", "fs" -> "fs".
std::string service_of_manifest(std::string_view manifest_key);

// "plugin:" + service + "|" + command.
std::string command_key(std::string_view service, std::string_view command);

// Expands a reference into the permissions it stands for: sets recursively
// (bare members taken in the set's own manifest), each permission once, in
// first-seen order. Fails on a reference that names nothing or a set that
// contains itself.
struct ExpandedPermission {
  std::string manifest;
  const Permission* permission;
};
Result<std::vector<ExpandedPermission>> expand_reference(const ManifestTable& table, std::string_view reference);

// Resolves every grant:
// - each allowed command becomes an allowed-table key with one entry per
//   grant and execution context; each denied command likewise in the denied
//   table;
// - the scopes of a grant's permissions of one service are gathered into one
//   command scope that every command of that service in the grant refers to.
// `global_scopes` is taken over as given.
Result<ResolvedAccess> resolve_grants(const ManifestTable& table, const std::vector<Grant>& grants,
                                      KeyMap<ResolvedScope> global_scopes = {});

}  // namespace shell::acl
