#pragma once
// The resolved form of a program's grants: what the runtime authority
// consults on every page request.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/key_map.h"
#include "shell/invocation.h"

namespace shell::acl {

// Which pages an entry admits: the application's own pages, or remote pages
// whose URL matches a pattern.
struct ExecutionContext {
  enum Kind { Local, Remote } kind = Local;
  std::string url_pattern;  // remote only

  static ExecutionContext local() { return {Local, {}}; }
  static ExecutionContext remote(std::string url_pattern) { return {Remote, std::move(url_pattern)}; }
  bool operator==(const ExecutionContext&) const = default;
};

struct ResolvedCommand {
  ExecutionContext context;
  std::vector<std::string> windows;       // window label glob patterns
  std::vector<std::string> webviews;      // web view label glob patterns
  std::optional<std::uint64_t> scope_id;  // key into the command scope table

  bool operator==(const ResolvedCommand&) const = default;
};

// Scope values whose meaning belongs to the service ({"path": ...} for fs).
struct ResolvedScope {
  std::vector<Json> allow;
  std::vector<Json> deny;

  bool operator==(const ResolvedScope&) const = default;
};

// Command keys are "plugin:<service>|<command>".
using CommandTable = KeyMap<std::vector<ResolvedCommand>>;

struct ResolvedAccess {
  CommandTable allowed_commands;
  CommandTable denied_commands;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  KeyMap<ResolvedScope> global_scopes;  // service -> scope
  bool app_command_check = false;       // test the program's own commands from local pages too
};

}  // namespace shell::acl
