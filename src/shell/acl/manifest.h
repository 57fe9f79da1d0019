#pragma once
// The permission model: permissions, permission sets and per-service
// manifests. Absent and empty are kept apart: an absent scope is
// std::nullopt, an empty one an empty vector.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/key_map.h"
#include "shell/invocation.h"

namespace shell::acl {

enum class Platform : std::uint8_t { Linux, MacOS, Windows, Android, IOS };

// One permission of one service: what it admits or refuses.
struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  std::optional<std::vector<Platform>> platforms;
  std::optional<std::uint64_t> version;  // never zero when present

  bool operator==(const Permission&) const = default;
};

// A named list of permission references, kept in the order written.
struct PermissionSet {
  std::string identifier;
  std::string description;  // always present; empty text in every built-in set
  std::vector<std::string> permissions;

  bool operator==(const PermissionSet&) const = default;
};

// Everything one service declares. The default set lives in its own slot and
// is never an entry of `permission_sets`.
struct Manifest {
  std::optional<PermissionSet> default_set;
  std::optional<Json> global_scope_schema;
  KeyMap<Permission> permissions;
  KeyMap<PermissionSet> permission_sets;
};

// Manifest key ("core", "core:window", "fs", ...) -> manifest.
using ManifestTable = KeyMap<Manifest>;

inline constexpr std::string_view kDefaultSetIdentifier = "default";

}  // namespace shell::acl
