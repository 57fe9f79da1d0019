/*
 * Resolves grants into the tables the runtime consults. Each grant's references are expanded
 * depth-first into distinct permissions, which are grouped by the service name of their manifest.
 * Each service's commands then go into the allowed and denied tables, one entry per execution
 * context, all pointing at one command scope when the service gathered any. Scope ids count from
 * one across all grants of one call.
 */
#include "shell/acl/resolver.h"

#include <algorithm>
#include <set>
#include <utility>

#include "shell/acl/reference.h"

namespace shell::acl {
namespace {

constexpr std::string_view kCorePrefix = "core:";

using PermissionKey = std::pair<std::string, std::string>;  // manifest, identifier

struct Expansion {
  const ManifestTable& table;
  std::vector<ExpandedPermission> out;
  // A permission reached through two sets is emitted once, at its first position.
  std::set<PermissionKey> seen_permissions;
  // Keys leave this set when their set finishes, so one set reached twice by different routes is
  // fine; only reaching a set while it is still open fails.
  std::set<PermissionKey> open_sets;  // sets being expanded, to catch cycles

  Result<void> expand(std::string_view reference, std::string_view naming_manifest) {
    PermissionRef ref = split_reference(reference, naming_manifest);
    ReferenceTarget target = find_reference(table, ref);
    if (auto* permission = std::get_if<const Permission*>(&target)) {
      PermissionKey key{ref.manifest, ref.identifier};
      if (seen_permissions.insert(key).second) out.push_back({ref.manifest, *permission});
      return {};
    }
    if (auto* set = std::get_if<const PermissionSet*>(&target)) {
      PermissionKey key{ref.manifest, ref.identifier};
      if (!open_sets.insert(key).second) {
        // For example, set A containing B containing A fails at the inner A.
        return error("permission set " + ref.manifest + ":" + ref.identifier + " contains itself");
      }
      for (const std::string& member : (*set)->permissions) {
        // Members resolve in the set's own manifest, so a bare "allow-open" inside an "fs" set
        // means "fs:allow-open". The first failure returns at once.
        if (auto r = expand(member, ref.manifest); !r) return r;
      }
      open_sets.erase(key);
      return {};
    }
    // Also reached when the manifest exists but lacks the identifier, or names "default" while
    // having no default set.
    return error("unknown permission " + std::string(reference) + " (in " + std::string(naming_manifest) + ")");
  }
};

void add_entry(CommandTable& table, const std::string& key, ResolvedCommand entry) {
  auto& entries = table[key];
  // Equal entries (same context, windows, web views and scope id) are stored once per key.
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(std::move(entry));
}

}  // namespace

std::string service_of_manifest(std::string_view manifest_key) {
  // "core:window" gives "window"; only a leading "core:" is removed, so "corex" stays as is.
  if (manifest_key.substr(0, kCorePrefix.size()) == kCorePrefix)
    return std::string(manifest_key.substr(kCorePrefix.size()));
  return std::string(manifest_key);
}

std::string command_key(std::string_view service, std::string_view command) {
  std::string key;
  // 8 covers "plugin:" (7 characters) and "|" (1).
  key.reserve(8 + service.size() + command.size());
  key += "plugin:";
  key += service;
  key += '|';
  key += command;
  return key;
}

Result<std::vector<ExpandedPermission>> expand_reference(const ManifestTable& table, std::string_view reference) {
  Expansion expansion{table, {}, {}, {}};
  // With an empty naming manifest, a bare reference at the top level is looked up under the empty
  // manifest key.
  if (auto r = expansion.expand(reference, ""); !r) return r.error();
  return std::move(expansion.out);
}

Result<ResolvedAccess> resolve_grants(const ManifestTable& table, const std::vector<Grant>& grants,
                                      KeyMap<ResolvedScope> global_scopes) {
  ResolvedAccess access;
  std::uint64_t next_scope_id = 1;

  for (const Grant& grant : grants) {
    // A fresh expansion per grant, so duplicates are removed within one grant only; a permission
    // in two grants yields entries for both.
    Expansion expansion{table, {}, {}, {}};
    for (const std::string& reference : grant.permissions) {
      if (auto r = expansion.expand(reference, ""); !r) return r.error();
    }

    // Per service: the commands, in first-seen order, and the gathered scope.
    struct ServiceGrant {
      std::vector<std::string> allowed;
      std::vector<std::string> denied;
      ResolvedScope scope;
      bool has_scope = false;
    };
    KeyMap<ServiceGrant> services;
    for (const ExpandedPermission& e : expansion.out) {
      // Manifests "core:window" and "window" fold into the same service here.
      ServiceGrant& s = services[service_of_manifest(e.manifest)];
      for (const auto& c : e.permission->commands_allowed) s.allowed.push_back(c);
      for (const auto& c : e.permission->commands_denied) s.denied.push_back(c);
      if (e.permission->scope_allow) {
        s.has_scope = true;
        s.scope.allow.insert(s.scope.allow.end(), e.permission->scope_allow->begin(), e.permission->scope_allow->end());
      }
      if (e.permission->scope_deny) {
        s.has_scope = true;
        s.scope.deny.insert(s.scope.deny.end(), e.permission->scope_deny->begin(), e.permission->scope_deny->end());
      }
    }

    for (auto& [service, s] : services) {
      std::optional<std::uint64_t> scope_id;
      // An id is issued only when the service has commands to refer to it; scopes of a service
      // without commands in this grant are dropped.
      if (s.has_scope && (!s.allowed.empty() || !s.denied.empty())) {
        scope_id = next_scope_id++;
        // Two fs permissions with allow lists [a] and [b] give one scope whose allow list is [a,
        // b].
        access.command_scopes.emplace(*scope_id, std::move(s.scope));
      }
      auto entry_for = [&](const ExecutionContext& context) {
        return ResolvedCommand{context, grant.windows, grant.webviews, scope_id};
      };
      // A grant with an empty context list adds no entries.
      for (const ExecutionContext& context : grant.contexts) {
        for (const auto& command : s.allowed)
          add_entry(access.allowed_commands, command_key(service, command), entry_for(context));
        for (const auto& command : s.denied)
          add_entry(access.denied_commands, command_key(service, command), entry_for(context));
      }
    }
  }

  // Global scopes are not derived from any grant.
  access.global_scopes = std::move(global_scopes);
  return access;
}

}  // namespace shell::acl
