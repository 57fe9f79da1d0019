#include "shell/acl/fs_scope.h"

#include <filesystem>
#include <system_error>

namespace shell::acl {
namespace {

namespace fs = std::filesystem;

bool separates(char c, glob::Options options) {
  switch (options.separators) {
    case glob::Separators::None: return false;
    case glob::Separators::Slash: return c == '/';
    case glob::Separators::SlashOrBackslash: return c == '/' || c == '\\';
  }
  return false;
}

// The folder in canonical form when it exists, so that it compares equal to
// the canonical paths check_path matches; as given otherwise.
std::string canonical_if_exists(const std::string& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return ec ? folder : canonical.string();
}

enum class Existence { Exists, Missing, Unknown };

Existence existence(const fs::path& p) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(p, ec);
  if (status.type() == fs::file_type::not_found) return Existence::Missing;
  if (ec || status.type() == fs::file_type::none) return Existence::Unknown;
  return Existence::Exists;
}

// The form of `path` that scopes are matched against, or nothing when the
// path must be refused.
std::optional<std::string> matching_form(const std::string& path) {
  const fs::path p(path);
  switch (existence(p)) {
    case Existence::Unknown: return std::nullopt;
    case Existence::Exists: {
      std::error_code ec;
      fs::path canonical = fs::canonical(p, ec);
      if (ec) return std::nullopt;  // e.g. a dangling link: where it leads is unknown
      return canonical.string();
    }
    case Existence::Missing: break;
  }

  // Not there yet (a file about to be written): canonicalise the deepest
  // existing ancestor and append the rest. ".." below a missing folder could
  // climb out of the folder the text seems to name, so it is refused.
  std::vector<fs::path> parts(p.begin(), p.end());
  for (std::size_t keep = parts.size(); keep-- > 1;) {
    fs::path ancestor;
    for (std::size_t i = 0; i < keep; ++i) ancestor /= parts[i];
    const Existence e = existence(ancestor);
    if (e == Existence::Unknown) return std::nullopt;
    if (e == Existence::Missing) continue;
    std::error_code ec;
    fs::path result = fs::canonical(ancestor, ec);
    if (ec) return std::nullopt;
    for (std::size_t i = keep; i < parts.size(); ++i) {
      if (parts[i] == "..") return std::nullopt;
      if (parts[i] == "." || parts[i].empty()) continue;
      result /= parts[i];
    }
    return result.string();
  }
  for (const auto& part : parts) {
    if (part == "..") return std::nullopt;
  }
  return path;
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
      return glob::Pattern::with_literal_prefix(canonical_if_exists(*folder), tail, options);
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
  const std::string folder = canonical_if_exists(path);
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
  auto refused = [&] { return error("forbidden path: " + path); };
  const auto form = matching_form(path);
  if (!form) return refused();

  // Deny patterns see the path as written too: a deny written against a
  // link's name must not be slipped past through the link.
  std::vector<std::string> deny_forms{*form};
  if (path != *form) deny_forms.push_back(path);
  const std::vector<std::string> allow_forms{*form};

  for (const auto& f : deny_forms) {
    if (runtime.is_denied(f)) return refused();
  }
  if (any_entry_matches(request.deny, dirs, runtime.options(), deny_forms)) return refused();
  if (runtime.is_allowed(*form)) return {};
  if (any_entry_matches(request.allow, dirs, runtime.options(), allow_forms)) return {};
  return refused();
}

}  // namespace shell::acl
