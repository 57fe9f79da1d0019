#pragma once
// File-system scopes: glob patterns over paths, with path variables.
// (Interface fixed here; the access-control module implements it.)

#include <mutex>
#include <string>
#include <vector>

#include "shell/base_dirs.h"
#include "shell/ipc.h"

namespace shell::acl {

// A set of allow and deny path patterns. Patterns may start with a path
// variable ("$APPDATA/**"), resolved through BaseDirs when added.
// Thread-safe: allow and deny lists each behind their own lock.
class FsScope {
 public:
  explicit FsScope(const BaseDirs& dirs);

  void allow(const std::string& pattern);
  void deny(const std::string& pattern);
  // Adds `path` and either `path/*` or `path/**`.
  void allow_directory(const std::string& path, bool recursive);

  bool is_denied(const std::string& path) const;
  bool is_allowed(const std::string& path) const;

 private:
  const BaseDirs& dirs_;
  mutable std::mutex allow_mutex_;
  mutable std::mutex deny_mutex_;
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

// The test a file-system command makes for one path: the runtime scope plus
// the request's scope (the "fs" global scope entries and command scopes, each
// a JSON object {"path": pattern}). Existing paths are matched in canonical
// form. Returns an error "forbidden path: <path>" when refused.
struct RequestScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

}  // namespace shell::acl
