#pragma once
// The naming rule: each command C of a service gives "allow-C" and "deny-C"
// ("_" written as "-"), admitting or refusing C alone.

#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/manifest.h"

namespace shell::acl {

// "set_visible_on_all_workspaces" -> "set-visible-on-all-workspaces".
std::string permission_word(std::string_view command);

Permission allow_permission(std::string_view command);
Permission deny_permission(std::string_view command);

// Stores both permissions of every command (replacing any stored before).
void add_command_permissions(KeyMap<Permission>& permissions, const std::vector<std::string_view>& commands);

// A permission admitting `commands` (in order), with nothing else set.
Permission permission_allowing(std::string identifier, std::vector<std::string> commands);

PermissionSet make_set(std::string identifier, std::vector<std::string> members);
// The default set whose members are the allow permissions of `commands`, in order.
PermissionSet default_set_allowing(const std::vector<std::string_view>& commands);

void insert(KeyMap<Permission>& permissions, Permission permission);
void insert(KeyMap<PermissionSet>& sets, PermissionSet set);

}  // namespace shell::acl
