#pragma once
// The runtime authority: decides every page request from the manifest table
// and the resolved access. Read-only after construction, so any thread may
// ask without a lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/fs_scope.h"
#include "shell/acl/manifest.h"
#include "shell/acl/resolved_access.h"

namespace shell::acl {

// The page that sent a request: the application's own (local) or any other
// (remote, with its URL).
struct Origin {
  enum Kind { Local, Remote } kind = Local;
  std::string url;

  static Origin local() { return {Local, {}}; }
  static Origin remote(std::string url) { return {Remote, std::move(url)}; }
};

// The entries that admitted a request; they point into the authority.
using AdmittedEntries = std::vector<const ResolvedCommand*>;

// "Command <name> not allowed by ACL": the refusal the page receives.
std::string not_allowed_message(std::string_view command);

class RuntimeAuthority {
 public:
  // Empty tables: refuses every command.
  RuntimeAuthority() = default;
  RuntimeAuthority(ManifestTable manifests, ResolvedAccess access);

  // Admitting entries for `command_key` (the whole name as sent, no case
  // folding), or nothing when refused: a key in the denied table is refused;
  // otherwise the allowed entries whose execution context fits `origin` and
  // whose web view or window label patterns match (case-sensitive globs).
  std::optional<AdmittedEntries> resolve_access(std::string_view command_key, std::string_view window_label,
                                                std::string_view webview_label, const Origin& origin) const;

  // The service's global scope, or null when it has none.
  const ResolvedScope* global_scope(std::string_view service) const;

  // The command scopes the admitted entries refer to, allow and deny values
  // gathered in entry order.
  ResolvedScope command_scopes(const AdmittedEntries& entries) const;

  // Global plus command scopes of one request, the form the file-system
  // path check takes.
  RequestScope request_scope(std::string_view service, const AdmittedEntries& entries) const;

  // Whether commands without the "plugin:" prefix from local pages are tested.
  bool app_command_check() const { return access_.app_command_check; }

  const ManifestTable& manifests() const { return manifests_; }
  const ResolvedAccess& access() const { return access_; }

 private:
  ManifestTable manifests_;
  ResolvedAccess access_;
};

}  // namespace shell::acl
