// "path": lexical path operations in the POSIX form this platform uses.

#include <unistd.h>

#include <climits>
#include <memory>

#include "shell/app/service_host.h"
#include "shell/services/args.h"
#include "shell/services/base_directory_number.h"
#include "shell/services/path_join.h"
#include "shell/services/services.h"
#include "shell/text/utf8.h"

namespace shell::services {
namespace {

// The last component, trailing separators ignored ("/a/b/" -> "b").
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trimming stops at one character, so a path made only of slashes ends as "/" and has no last
  // component: "///" gives "".
  if (path == "/") return {};
  auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// dirname(3): "/a/b" -> "/a", "a" -> ".", "/" -> "/".
std::string parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  path = path.substr(0, slash);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Empty here means the only slash was the leading one: "/a" gives "/", while "/a//b" cuts to
  // "/a/" and trims to "/a".
  return path.empty() ? "/" : std::string(path);
}

std::string current_folder() {
  char buffer[PATH_MAX];
  // When getcwd fails, for instance on a path longer than PATH_MAX, resolve starts from the root
  // instead.
  return ::getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// A leading "." (hidden file) does not start an extension.
std::optional<std::string_view> extension_of(std::string_view name) {
  auto dot = name.find_last_of('.');
  // dot == 0 leaves ".bashrc" without an extension; "file." has its dot past 0 and answers an
  // empty extension, while "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

// A path answer. The page takes paths as JSON text, so one that is not UTF-8
// (a folder named in another encoding) is refused instead.
InvokeResponse path_answer(std::string path) {
  // Only resolve and resolve_directory answer through here, since they carry folders taken from
  // the system; the other actions answer directly.
  if (auto refusal = non_utf8_path_refusal(path)) return InvokeResponse::error(*refusal);
  return InvokeResponse::json(std::move(path));
}

class PathService final : public Service {
 public:
  std::string_view name() const override { return "path"; }

  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    auto answer = run(app, invocation);
    // False only for an action run does not know; every known one, failures included, is settled
    // at once.
    if (!answer) return false;
    resolve(std::move(*answer));
    return true;
  }

 private:
  // Main thread, inline: all of these are cheap.
  static std::optional<InvokeResponse> run(ServiceHost& app, const Invocation& invocation) {
    const std::string& action = invocation.action;
    Args args(invocation);
    auto fail = [](const Error& e) { return InvokeResponse::error(e.message); };

    if (action == "join") {
      auto paths = args.strings("paths");
      if (!paths) return fail(paths.error());
      // Example: ["/a", "b/", "../c"] glues to "/a/b/../c/" and normalises to "/a/c".
      return InvokeResponse::json(join_posix(*paths));
    }
    if (action == "resolve") {
      auto paths = args.strings("paths");
      if (!paths) return fail(paths.error());
      // Unlike join, an absolute piece starts over, from the current folder.
      std::vector<std::string> from{current_folder()};
      for (auto& p : *paths) {
        // With the current folder "/home/u", ["x", "/etc", "y"] drops "/home/u" and "x" and gives
        // "/etc/y".
        if (!p.empty() && p.front() == '/') from.clear();
        from.push_back(std::move(p));
      }
      return path_answer(join_posix(from));
    }
    if (action == "normalize") {
      auto path = args.string("path");
      if (!path) return fail(path.error());
      std::string out = normalize_posix(*path);
      // A final separator says "folder"; keep it.
      if (!path->empty() && path->back() == '/' && out.back() != '/') out += '/';
      return InvokeResponse::json(out);
    }
    if (action == "dirname") {
      auto path = args.string("path");
      if (!path) return fail(path.error());
      return InvokeResponse::json(parent_of(*path));
    }
    if (action == "basename") {
      auto path = args.string("path");
      if (!path) return fail(path.error());
      auto ext = args.optional_string("ext");
      if (!ext) return fail(ext.error());
      std::string_view base = last_component(*path);
      // Only a strict suffix is cut: basename("x.txt", ".txt") gives "x", but ".txt" with ext
      // ".txt" stays ".txt".
      if (*ext && !(*ext)->empty() && base.size() > (*ext)->size() && base.ends_with(**ext))
        base.remove_suffix((*ext)->size());
      return InvokeResponse::json(std::string(base));
    }
    if (action == "extname") {
      auto path = args.string("path");
      if (!path) return fail(path.error());
      auto ext = extension_of(last_component(*path));
      // No dot, or only a leading one, is an error, unlike an empty extension.
      if (!ext) return InvokeResponse::error("the path has no extension");
      return InvokeResponse::json(std::string(*ext));
    }
    if (action == "is_absolute") {
      auto path = args.string("path");
      if (!path) return fail(path.error());
      return InvokeResponse::json(!path->empty() && path->front() == '/');
    }
    if (action == "resolve_directory") {
      auto number = args.value("directory");
      if (!number) return fail(number.error());
      auto dir = base_directory_from_number(*number);
      // The number is checked before the path argument is read, so a bad number is reported even
      // when the path is also wrong.
      if (!dir) return fail(args.invalid("directory", "unknown base directory " + number->dump()));
      auto path = args.optional_string("path");
      if (!path) return fail(path.error());
      auto base = app.base_dirs().resolve(*dir);
      if (!base) return InvokeResponse::error("unknown path");
      // A missing or empty path answers the base as resolved, without the normalising that
      // join_posix applies.
      if (!*path || (*path)->empty()) return path_answer(*base);
      return path_answer(join_posix({*base, **path}));
    }
    // An unknown action: invoke then answers false and leaves the request unsettled.
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Service> make_path_service() { return std::make_unique<PathService>(); }

}  // namespace shell::services
