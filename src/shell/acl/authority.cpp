/*
 * Answers access questions from a manifest table and resolved access that never change after
 * construction. resolve_access refuses a denied key outright. Otherwise it keeps the allowed
 * entries whose context fits the origin and whose web view or window label patterns match. The
 * returned pointers then feed command_scopes and request_scope, which gather scope values for the
 * file-system check, global values before command values.
 */
#include "shell/acl/authority.h"

#include "shell/acl/glob.h"

namespace shell::acl {
namespace {

bool fits_origin(const ExecutionContext& context, const Origin& origin) {
  // A local context fits only local origins; a remote context needs a remote origin whose URL
  // matches its pattern.
  if (context.kind == ExecutionContext::Local) return origin.kind == Origin::Local;
  return origin.kind == Origin::Remote && glob::matches(context.url_pattern, origin.url, glob::kUrls);
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    // Labels are mostly plain names ("main"): no need to parse those.
    const bool plain = pattern.find_first_of("*?") == std::string::npos;
    // A plain pattern is compared exactly, so "main" admits only the label "main"; others go
    // through the label glob.
    if (plain ? pattern == label : glob::matches(pattern, label, glob::kLabels)) return true;
  }
  return false;
}

void append(std::vector<Json>& to, const std::vector<Json>& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

std::string not_allowed_message(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

RuntimeAuthority::RuntimeAuthority(ManifestTable manifests, ResolvedAccess access)
    : manifests_(std::move(manifests)), access_(std::move(access)) {}

std::optional<AdmittedEntries> RuntimeAuthority::resolve_access(std::string_view command_key,
                                                                std::string_view window_label,
                                                                std::string_view webview_label,
                                                                const Origin& origin) const {
  // The denied table is checked first, so a key in it is refused even when the allowed table also
  // lists it.
  if (access_.denied_commands.find(command_key) != access_.denied_commands.end()) return std::nullopt;
  const auto allowed = access_.allowed_commands.find(command_key);
  if (allowed == access_.allowed_commands.end()) return std::nullopt;

  AdmittedEntries admitted;
  for (const ResolvedCommand& entry : allowed->second) {
    if (!fits_origin(entry.context, origin)) continue;
    // A match on either the web view label or the window label is enough to admit the entry.
    if (any_label_matches(entry.webviews, webview_label) || any_label_matches(entry.windows, window_label)) {
      admitted.push_back(&entry);
    }
  }
  // No fitting entry is treated like an unknown key: refused.
  if (admitted.empty()) return std::nullopt;
  return admitted;
}

const ResolvedScope* RuntimeAuthority::global_scope(std::string_view service) const {
  const auto it = access_.global_scopes.find(service);
  return it == access_.global_scopes.end() ? nullptr : &it->second;
}

ResolvedScope RuntimeAuthority::command_scopes(const AdmittedEntries& entries) const {
  ResolvedScope scope;
  for (const ResolvedCommand* entry : entries) {
    // Entries with no scope id, or with an id missing from the command scope table, add nothing.
    if (!entry->scope_id) continue;
    const auto it = access_.command_scopes.find(*entry->scope_id);
    if (it == access_.command_scopes.end()) continue;
    append(scope.allow, it->second.allow);
    append(scope.deny, it->second.deny);
  }
  return scope;
}

RequestScope RuntimeAuthority::request_scope(std::string_view service, const AdmittedEntries& entries) const {
  RequestScope request;
  // Global values come first, then command values, each in their original order, for both allow
  // and deny.
  if (const ResolvedScope* global = global_scope(service)) {
    append(request.allow, global->allow);
    append(request.deny, global->deny);
  }
  ResolvedScope commands = command_scopes(entries);
  append(request.allow, commands.allow);
  append(request.deny, commands.deny);
  return request;
}

}  // namespace shell::acl
