#pragma once
// File-system scopes: glob patterns over paths, with path variables.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/glob.h"
#include "shell/folders/base_dirs.h"
#include "shell/invocation.h"
#include "shell/result.h"

namespace shell::acl {

// Compiles one scope pattern. A first component that is a recognised path
// variable ("$APPDATA/**") is replaced by its folder, taken literally (in
// canonical form when it exists); any other first component, "$LOG"
// included, is pattern text. Nothing when the variable names no folder on
// this system: such a pattern can match no path.
std::optional<glob::Pattern> compile_scope_pattern(const std::string& pattern, const BaseDirs& dirs,
                                                   glob::Options options);

// A set of allow and deny path patterns. Patterns may start with a path
// variable ("$APPDATA/**"), resolved through BaseDirs when added.
// Thread-safe: allow and deny lists each behind their own lock.
class FsScope {
 public:
  // `options`: how paths compare. The default is this system's rule;
  // glob::kWindowsPaths gives either separator and ASCII case folding.
  explicit FsScope(const BaseDirs& dirs, glob::Options options = glob::native_path_options());

  void allow(const std::string& pattern);
  void deny(const std::string& pattern);
  // Adds `path` and either `path/*` or `path/**`. `path` is a folder name,
  // never pattern text, taken in the form check_path matches (links
  // resolved): it looks at the disk, so a worker thread calls it.
  void allow_directory(const std::string& path, bool recursive);

  // Match `path` as given; check_path below canonicalises first.
  bool is_denied(const std::string& path) const;
  bool is_allowed(const std::string& path) const;

  glob::Options options() const { return options_; }
  const BaseDirs& base_dirs() const { return dirs_; }

 private:
  const BaseDirs& dirs_;
  glob::Options options_;
  mutable std::mutex allow_mutex_;
  mutable std::mutex deny_mutex_;
  std::vector<glob::Pattern> allow_;
  std::vector<glob::Pattern> deny_;
};

// The test a file-system command makes for one path: the runtime scope plus
// the request's scope (the "fs" global scope entries and command scopes, each
// a JSON object {"path": pattern}). Existing paths are matched in canonical
// form. Returns an error "forbidden path: <path>" when refused.
struct RequestScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Deny (runtime or request) refuses; otherwise an allow match in either
// admits; otherwise refused. The path is matched where the system would take
// it, links resolved (a dangling link where it leads); what cannot be looked
// at (missing, not searchable) is taken as written with "." and ".."
// applied, and the operation itself then gives the system's answer.
// Worker thread, never the main thread: this looks at the file system and
// may block.
Result<void> check_path(const FsScope& runtime, const RequestScope& request, const BaseDirs& dirs,
                        const std::string& path);

}  // namespace shell::acl
