#include "context/permissions/main_window_access.h"

#include <stdexcept>

#include "shell/acl/resolver.h"

namespace vandrel {

shell::acl::ResolvedAccess resolve_main_window_access(const shell::acl::ManifestTable& manifests) {
  shell::acl::Grant main_window;
  main_window.permissions = {
      "core:default",      "dialog:default",     "store:default",       "fs:allow-exists",
      "fs:allow-read-dir", "fs:allow-read-file", "fs:allow-write-file",
  };
  main_window.windows = {"main"};
  main_window.contexts = {shell::acl::ExecutionContext::local()};

  // Every path: the page picks its folders anywhere, and the scope of a
  // remembered destination must not depend on picks of this run.
  shell::acl::KeyMap<shell::acl::ResolvedScope> global_scopes;
  global_scopes["fs"].allow.push_back(shell::Json{{"path", "**"}});

  auto access = shell::acl::resolve_grants(manifests, {main_window}, std::move(global_scopes));
  // Thrown on the context creation thread, whose failure the entry function
  // reports before it exits with status 101.
  if (!access) throw std::runtime_error("the access of the window main does not resolve: " + access.error().message);
  return std::move(access).value();
}

}  // namespace vandrel
