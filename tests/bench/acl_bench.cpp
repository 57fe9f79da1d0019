// One access check and one file-system scope test, as every page request
// makes them.

#include <benchmark/benchmark.h>

#include "context/permissions/main_window_access.h"
#include "context/permissions/manifest_table.h"
#include "shell/acl/authority.h"
#include "shell/acl/fs_scope.h"

namespace {

// Resolves the Desktop folder to /tmp and every other base folder to nothing.
class TmpDirs : public shell::BaseDirs {
 public:
  std::optional<std::string> resolve(shell::BaseDirectory dir) const override {
    if (dir == shell::BaseDirectory::Desktop) return std::string("/tmp");
    return std::nullopt;
  }
};

void AccessCheck(benchmark::State& state) {
  // Building the manifests and the authority stays outside the timed loop.
  auto manifests = vandrel::build_manifest_table();
  auto access = vandrel::resolve_main_window_access(manifests);
  shell::acl::RuntimeAuthority authority(std::move(manifests), std::move(access));
  const auto origin = shell::acl::Origin::local();
  // Each iteration times one resolve_access call for read_file, from the "main" window and
  // webview, at the local origin.
  for (auto _ : state) {
    auto admitted = authority.resolve_access("plugin:fs|read_file", "main", "main", origin);
    // Keeps the result observable, so the call is not optimised away.
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(AccessCheck);

void ScopeTest(benchmark::State& state) {
  TmpDirs dirs;
  shell::acl::FsScope runtime(dirs);
  // The runtime scope admits /tmp with everything below it, and the request adds "**".
  runtime.allow_directory("/tmp", true);
  shell::acl::RequestScope request;
  request.allow.push_back(shell::Json{{"path", "**"}});
  // None of this path's folders exist, so each iteration times the check of a path that is not on
  // disk.
  const std::string path = "/tmp/vandrel-bench/not/there/photo.jpg";
  for (auto _ : state) {
    auto result = shell::acl::check_path(runtime, request, dirs, path);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(ScopeTest);

}  // namespace

BENCHMARK_MAIN();
