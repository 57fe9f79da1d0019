#include "shell/acl/fs_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "shell/thread_role.h"

namespace shell::acl {
namespace {

bool separates(char c, glob::Options options) {
  switch (options.separators) {
    case glob::Separators::None: return false;
    case glob::Separators::Slash: return c == '/';
    case glob::Separators::SlashOrBackslash: return c == '/' || c == '\\';
  }
  return false;
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) out.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out;
}

std::string current_folder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// The form of `path` that scopes are matched against: where the system would
// take it, links resolved, as far as that can be known. The part that cannot
// be looked at (a missing folder, a folder we may not search, a link loop)
// is taken as written, "." and ".." applied; the system fails on that part
// anyway, so the operation itself gives the answer. A dangling link is
// matched at the place it leads to, where a write through it would land.
// Blocking (lstat, readlink): worker threads only.
std::string matching_form(const std::string& path) {
  constexpr int kMaxLinks = 40;  // as the system's own limit
  std::vector<std::string> pending = components(path.starts_with('/') ? path : current_folder() + "/" + path);
  std::reverse(pending.begin(), pending.end());  // next component at the back
  std::vector<std::string> resolved;
  std::size_t known = 0;  // leading components of `resolved` looked at (and links resolved)
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved.empty()) resolved.pop_back();
      known = std::min(known, resolved.size());
      continue;
    }
    resolved.push_back(std::move(part));
    if (known + 1 != resolved.size()) continue;  // below a part that could not be looked at
    const std::string here = joined(resolved);
    struct stat st {};
    if (resolved.back().find('\0') != std::string::npos || ::lstat(here.c_str(), &st) != 0) continue;
    if (!S_ISLNK(st.st_mode)) {
      known = resolved.size();
      continue;
    }
    if (++links > kMaxLinks) continue;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) continue;
    const std::string_view link(target.data(), static_cast<std::size_t>(n));
    resolved.pop_back();
    if (link.starts_with('/')) {
      resolved.clear();
      known = 0;
    }
    auto more = components(link);
    for (auto it = more.rbegin(); it != more.rend(); ++it) pending.push_back(std::move(*it));
  }
  return joined(resolved);
}

const std::string* pattern_text(const Json& entry) {
  if (entry.is_string()) return entry.get_ptr<const std::string*>();
  if (entry.is_object()) {
    const auto it = entry.find("path");
    if (it != entry.end() && it->is_string()) return it->get_ptr<const std::string*>();
  }
  return nullptr;
}

bool any_entry_matches(const std::vector<Json>& entries, const BaseDirs& dirs, glob::Options options,
                       const std::vector<std::string>& forms) {
  for (const Json& entry : entries) {
    const std::string* text = pattern_text(entry);
    if (!text) continue;
    auto pattern = compile_scope_pattern(*text, dirs, options);
    if (!pattern) continue;
    for (const auto& form : forms) {
      if (pattern->matches(form)) return true;
    }
  }
  return false;
}

bool any_matches(const std::vector<glob::Pattern>& patterns, const std::string& path) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(path)) return true;
  }
  return false;
}

}  // namespace

std::optional<glob::Pattern> compile_scope_pattern(const std::string& pattern, const BaseDirs& dirs,
                                                   glob::Options options) {
  std::size_t end = 0;
  while (end < pattern.size() && !separates(pattern[end], options)) ++end;
  const std::string_view first = std::string_view(pattern).substr(0, end);
  if (!first.empty() && first.front() == '$') {
    if (auto variable = base_directory_from_variable(first)) {
      auto folder = dirs.resolve(*variable);
      if (!folder) return std::nullopt;
      std::string_view tail = end < pattern.size() ? std::string_view(pattern).substr(end + 1) : std::string_view();
      return glob::Pattern::with_literal_prefix(matching_form(*folder), tail, options);
    }
  }
  return glob::Pattern::parse(pattern, options);
}

FsScope::FsScope(const BaseDirs& dirs, glob::Options options) : dirs_(dirs), options_(options) {}

void FsScope::allow(const std::string& pattern) {
  auto compiled = compile_scope_pattern(pattern, dirs_, options_);
  if (!compiled) return;
  std::lock_guard lock(allow_mutex_);
  allow_.push_back(std::move(*compiled));
}

void FsScope::deny(const std::string& pattern) {
  auto compiled = compile_scope_pattern(pattern, dirs_, options_);
  if (!compiled) return;
  std::lock_guard lock(deny_mutex_);
  deny_.push_back(std::move(*compiled));
}

void FsScope::allow_directory(const std::string& path, bool recursive) {
  expect_worker_thread();
  const std::string folder = matching_form(path);
  auto self = glob::Pattern::with_literal_prefix(folder, "", options_);
  auto inside = glob::Pattern::with_literal_prefix(folder, recursive ? "**" : "*", options_);
  std::lock_guard lock(allow_mutex_);
  allow_.push_back(std::move(self));
  allow_.push_back(std::move(inside));
}

bool FsScope::is_denied(const std::string& path) const {
  std::lock_guard lock(deny_mutex_);
  return any_matches(deny_, path);
}

bool FsScope::is_allowed(const std::string& path) const {
  std::lock_guard lock(allow_mutex_);
  return any_matches(allow_, path);
}

Result<void> check_path(const FsScope& runtime, const RequestScope& request, const BaseDirs& dirs,
                        const std::string& path) {
  expect_worker_thread();
  auto refused = [&] { return error("forbidden path: " + path); };
  const std::string form = matching_form(path);

  // Deny patterns see the path as written too: a deny written against a
  // link's name must not be slipped past through the link.
  std::vector<std::string> deny_forms{form};
  if (path != form) deny_forms.push_back(path);
  const std::vector<std::string> allow_forms{form};

  for (const auto& f : deny_forms) {
    if (runtime.is_denied(f)) return refused();
  }
  if (any_entry_matches(request.deny, dirs, runtime.options(), deny_forms)) return refused();
  if (runtime.is_allowed(form)) return {};
  if (any_entry_matches(request.allow, dirs, runtime.options(), allow_forms)) return {};
  return refused();
}

}  // namespace shell::acl
