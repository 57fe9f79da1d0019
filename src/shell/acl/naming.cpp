/*
 * Builds what a service declares under the naming rule: each command gives an allow and a deny
 * permission named by its hyphenated word, and the default set lists the allow identifiers in
 * command order. Permissions and sets are stored through insert, keyed by their own identifier.
 */
#include "shell/acl/naming.h"

#include <algorithm>

namespace shell::acl {

// Only underscores change, so "open_dir" becomes "open-dir", and a word already hyphenated passes
// through unchanged.
std::string permission_word(std::string_view command) {
  std::string word(command);
  std::replace(word.begin(), word.end(), '_', '-');
  return word;
}

Permission allow_permission(std::string_view command) {
  Permission p;
  p.identifier = "allow-" + permission_word(command);
  // The command list keeps the name as given, underscores included; only the identifier uses the
  // hyphenated word.
  p.commands_allowed.emplace_back(command);
  return p;
}

Permission deny_permission(std::string_view command) {
  Permission p;
  p.identifier = "deny-" + permission_word(command);
  p.commands_denied.emplace_back(command);
  return p;
}

void add_command_permissions(KeyMap<Permission>& permissions, const std::vector<std::string_view>& commands) {
  for (auto command : commands) {
    // Commands whose words collide, such as "a_b" and "a-b", share keys, so the later pair
    // replaces the earlier one.
    insert(permissions, allow_permission(command));
    insert(permissions, deny_permission(command));
  }
}

Permission permission_allowing(std::string identifier, std::vector<std::string> commands) {
  Permission p;
  p.identifier = std::move(identifier);
  p.commands_allowed = std::move(commands);
  return p;
}

PermissionSet make_set(std::string identifier, std::vector<std::string> members) {
  // The description is empty text, never absent.
  return PermissionSet{std::move(identifier), std::string(), std::move(members)};
}

PermissionSet default_set_allowing(const std::vector<std::string_view>& commands) {
  std::vector<std::string> members;
  members.reserve(commands.size());
  // Uses the same word as allow_permission, so each member names the permission
  // add_command_permissions stores for that command.
  for (auto command : commands) members.push_back("allow-" + permission_word(command));
  return make_set(std::string(kDefaultSetIdentifier), std::move(members));
}

void insert(KeyMap<Permission>& permissions, Permission permission) {
  // The key is copied before the permission is moved, so it cannot be read from a moved-from
  // identifier.
  std::string key = permission.identifier;
  permissions.insert_or_assign(std::move(key), std::move(permission));
}

void insert(KeyMap<PermissionSet>& sets, PermissionSet set) {
  std::string key = set.identifier;
  sets.insert_or_assign(std::move(key), std::move(set));
}

}  // namespace shell::acl
