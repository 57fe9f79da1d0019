// "fs": directory listing, file reads (whole or bounded), whole-file writes,
// existence tests.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "shell/app_handle.h"
#include "shell/services/args.h"
#include "shell/services/base_directory_number.h"
#include "shell/services/file_io.h"
#include "shell/services/path_join.h"
#include "shell/services/services.h"
#include "shell/services/text_codec.h"

namespace shell::services {
namespace {

std::string failure_text(std::string_view what, const std::string& path, int code) {
  return std::string(what) + " at path: " + path + " with error: " + system_error_text(code);
}

// A C path ends at the first NUL: such a name must not reach the system.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A relative path goes under `baseDir` (a standard folder number) when the
// options name one; otherwise it stays as given. Any thread.
Result<std::string> resolve_path(AppHandle& app, const std::string& path, const Json* options) {
  if (path.empty() || path.front() == '/' || !options || !options->is_object()) return path;
  auto it = options->find("baseDir");
  if (it == options->end() || it->is_null()) return path;
  auto dir = base_directory_from_number(*it);
  if (!dir) return error("unknown base directory " + it->dump());
  auto base = app.base_dirs().resolve(*dir);
  if (!base) return error("unknown path");
  return join_posix({*base, path});
}

// Resolution and the scope test that every path argument passes.
Result<std::string> admitted_path(AppHandle& app, const std::string& path, const Json* options) {
  auto resolved = resolve_path(app, path, options);
  if (!resolved) return resolved;
  if (auto check = app.check_fs_path(*resolved); !check) return check.error();
  return resolved;
}

// The `path` argument plus the optional `options` record of the JSON commands.
Result<std::string> path_argument(AppHandle& app, const Invocation& invocation) {
  Args args(invocation);
  auto path = args.string("path");
  if (!path) return path;
  auto options = args.optional_object("options");
  if (!options) return options.error();
  return admitted_path(app, *path, options->has_value() ? &**options : nullptr);
}

// Worker thread.
InvokeResponse read_dir(const std::string& path) {
  if (has_nul(path)) return InvokeResponse::error(failure_text("failed to read directory", path, EINVAL));
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return InvokeResponse::error(failure_text("failed to read directory", path, errno));
  const int dir_fd = ::dirfd(dir);
  // Members in the order name, isDirectory, isFile, isSymlink.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;  // the end, or an entry that cannot be read: stop quietly
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    struct stat st{};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool is_link = S_ISLNK(st.st_mode);
    const bool is_dir = S_ISDIR(st.st_mode);
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["name"] = std::string(name);
    item["isDirectory"] = is_dir;
    // Only regular files count as files: a FIFO or device named like a photo
    // would block or never end when read.
    item["isFile"] = S_ISREG(st.st_mode);
    item["isSymlink"] = is_link;
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  return InvokeResponse::json_text(entries.dump());
}

// The optional bounds of a read: `limit` (answer only the first bytes) and
// `maxSize` (refuse a larger file without reading it).
struct ReadBounds {
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> max_size;
};

Result<ReadBounds> read_bounds(const Invocation& invocation) {
  Args args(invocation);
  ReadBounds bounds;
  for (auto [key, slot] : {std::pair{"limit", &bounds.limit}, std::pair{"maxSize", &bounds.max_size}}) {
    auto value = args.value(key);
    if (!value || value->is_null()) continue;
    auto number = non_negative_integer(*value);
    if (!number) return args.invalid(key, "invalid type: " + describe_json(*value) + ", expected u64");
    *slot = *number;
  }
  return bounds;
}

// Worker thread.
InvokeResponse read_file(const std::string& path, const ReadBounds& bounds) {
  if (has_nul(path)) return InvokeResponse::error(failure_text("failed to open file", path, EINVAL));
  auto result = read_file_bounded(path, bounds.limit, bounds.max_size);
  if (auto* failure = std::get_if<IoError>(&result)) {
    const char* what = failure->stage == IoError::Stage::Open ? "failed to open file"
                                                               : "failed to read file as text";
    return InvokeResponse::error(failure_text(what, path, failure->code));
  }
  return InvokeResponse::bytes(std::move(std::get<Bytes>(result)));
}

struct WriteOptions {
  bool append = false;
  bool create = true;
  bool create_new = false;
  std::optional<bool> truncate;  // defaults to !append
  unsigned mode = 0666;
  Json base_dir;  // null: none
};

// The `options` header. Anything that is not an object of well-typed write
// options gives the defaults: write, create, truncate.
WriteOptions parse_write_options(const Headers& headers) {
  WriteOptions defaults;
  auto it = headers.find("options");
  if (it == headers.end()) return defaults;
  Json record = Json::parse(it->second, nullptr, false);
  if (!record.is_object()) return defaults;
  WriteOptions options;
  for (auto& [key, value] : record.items()) {
    if (value.is_null()) continue;
    if (key == "append" || key == "create" || key == "createNew" || key == "truncate") {
      if (!value.is_boolean()) return defaults;
      bool flag = value.get<bool>();
      if (key == "append") options.append = flag;
      if (key == "create") options.create = flag;
      if (key == "createNew") options.create_new = flag;
      if (key == "truncate") options.truncate = flag;
    } else if (key == "mode") {
      auto mode = non_negative_integer(value);
      if (!mode || *mode > 07777) return defaults;
      options.mode = static_cast<unsigned>(*mode);
    } else if (key == "baseDir") {
      options.base_dir = value;
    }
  }
  return options;
}

// Raw bytes, or a JSON list of byte values.
std::optional<Bytes> body_bytes(const Invocation& invocation) {
  if (const Bytes* raw = invocation.raw()) return *raw;
  const Json* list = invocation.args();
  if (!list || !list->is_array()) return std::nullopt;
  Bytes bytes;
  bytes.reserve(list->size());
  for (const Json& v : *list) {
    auto byte = non_negative_integer(v);
    if (!byte || *byte > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

// Worker thread.
InvokeResponse write_file(const std::string& path, const Bytes& bytes, const WriteOptions& options) {
  const bool truncate = options.truncate.value_or(!options.append);
  std::optional<IoError> failure;
  if (truncate && !options.append && !options.create_new) {
    // The usual whole-file write: swap in a complete new file so that a
    // failure part way never leaves a cut-off file behind.
    failure = replace_file(path, bytes, options.create, options.mode);
  } else {
    int flags = O_WRONLY;
    if (options.create_new) flags |= O_CREAT | O_EXCL;
    else if (options.create) flags |= O_CREAT;
    if (options.append) flags |= O_APPEND;
    if (truncate) flags |= O_TRUNC;
    failure = write_file_in_place(path, bytes, flags, options.mode);
  }
  if (!failure) return InvokeResponse::json(nullptr);
  const char* what = failure->stage == IoError::Stage::Open ? "failed to open file"
                                                             : "failed to write bytes to file";
  return InvokeResponse::error(failure_text(what, path, failure->code));
}

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }

  bool invoke(AppHandle& app, Invocation invocation, Resolver resolve) override {
    const std::string& action = invocation.action;
    if (action == "read_dir" || action == "read_file") {
      auto path = path_argument(app, invocation);
      if (!path) {
        resolve(InvokeResponse::error(path.error().message));
        return true;
      }
      if (action == "read_dir") {
        app.runtime().spawn_blocking([path = std::move(*path), resolve = std::move(resolve)] {
          resolve(read_dir(path));
        });
        return true;
      }
      auto bounds = read_bounds(invocation);
      if (!bounds) {
        resolve(InvokeResponse::error(bounds.error().message));
        return true;
      }
      app.runtime().spawn_blocking([path = std::move(*path), bounds = *bounds, resolve = std::move(resolve)] {
        resolve(read_file(path, bounds));
      });
      return true;
    }
    if (action == "write_file") {
      write(app, invocation, std::move(resolve));
      return true;
    }
    if (action == "exists") {
      // Main thread, inline: one stat.
      auto path = path_argument(app, invocation);
      if (!path) {
        resolve(InvokeResponse::error(path.error().message));
        return true;
      }
      struct stat st{};
      resolve(InvokeResponse::json(!has_nul(*path) && ::stat(path->c_str(), &st) == 0));
      return true;
    }
    return false;
  }

 private:
  static void write(AppHandle& app, const Invocation& invocation, Resolver resolve) {
    auto header = invocation.headers.find("path");
    if (header == invocation.headers.end()) return resolve(InvokeResponse::error("missing file path"));
    std::string path = percent_decode(header->second);
    if (!is_valid_utf8(path)) return resolve(InvokeResponse::error("path is not a valid UTF-8"));
    WriteOptions options = parse_write_options(invocation.headers);
    auto bytes = body_bytes(invocation);
    if (!bytes) return resolve(InvokeResponse::error("unexpected invoke body"));
    Json base = Json::object();
    if (!options.base_dir.is_null()) base["baseDir"] = options.base_dir;
    auto admitted = admitted_path(app, path, &base);
    if (!admitted) return resolve(InvokeResponse::error(admitted.error().message));
    app.runtime().spawn_blocking([path = std::move(*admitted), bytes = std::move(*bytes),
                                  options = std::move(options), resolve = std::move(resolve)] {
      resolve(write_file(path, bytes, options));
    });
  }
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell::services
