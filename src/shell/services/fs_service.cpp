// "fs": directory listing, file reads (whole or bounded), whole-file writes,
// existence tests.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "shell/app/service_host.h"
#include "shell/ipc/wire.h"
#include "shell/ipc/worker_answer.h"
#include "shell/services/args.h"
#include "shell/services/base_directory_number.h"
#include "shell/services/file_io.h"
#include "shell/services/path_join.h"
#include "shell/services/services.h"
#include "shell/text/json_input.h"
#include "shell/text/utf8.h"

namespace shell::services {
namespace {

std::string failure_text(std::string_view what, const std::string& path, int code) {
  return std::string(what) + " at path: " + path + " with error: " + system_error_text(code);
}

// A C path ends at the first NUL: such a name must not reach the system.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A relative path goes under `baseDir` (a standard folder number) when the
// options name one; otherwise it stays as given. Any thread.
Result<std::string> resolve_path(ServiceHost& app, const std::string& path, const Json* options) {
  if (path.empty() || path.front() == '/' || !options || !options->is_object()) return path;
  auto it = options->find("baseDir");
  if (it == options->end() || it->is_null()) return path;
  auto dir = base_directory_from_number(*it);
  if (!dir) return error("unknown base directory " + it->dump());
  auto base = app.base_dirs().resolve(*dir);
  if (!base) return error("unknown path");
  return join_posix({*base, path});
}

// Resolution and the scope test that every path argument passes. Worker
// thread: both may touch the file system.
Result<std::string> admitted_path(ServiceHost& app, const std::string& path, const Json* options) {
  auto resolved = resolve_path(app, path, options);
  if (!resolved) return resolved;
  if (auto check = app.check_fs_path(*resolved); !check) return check.error();
  return resolved;
}

// The `path` argument plus the optional `options` record of the JSON
// commands, read on the main thread; nothing here touches the file system.
struct PathArgument {
  std::string path;
  std::optional<Json> options;
};

Result<PathArgument> path_argument(const Invocation& invocation) {
  Args args(invocation);
  auto path = args.string("path");
  if (!path) return path.error();
  auto options = args.optional_object("options");
  if (!options) return options.error();
  return PathArgument{std::move(*path), std::move(*options)};
}

// Appends `text` (valid UTF-8) as a JSON string.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The entry's own type, not its link target's: from the listing itself where
// the file system records it, which spares a stat per entry in a folder of
// tens of thousands.
std::optional<mode_t> entry_type(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return S_IFREG;
    case DT_DIR: return S_IFDIR;
    case DT_LNK: return S_IFLNK;
    case DT_UNKNOWN: break;
    default: return S_IFIFO;  // a pipe, socket or device: none of the three kinds
  }
  struct stat st {};
  if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st.st_mode & S_IFMT;
}

// Worker thread.
InvokeResponse read_dir(const std::string& path) {
  if (has_nul(path)) return InvokeResponse::error(failure_text("failed to read directory", path, EINVAL));
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return InvokeResponse::error(failure_text("failed to read directory", path, errno));
  const int dir_fd = ::dirfd(dir);
  // Written directly: a JSON document of tens of thousands of entries costs
  // more to build than the listing itself. Members in the order name,
  // isDirectory, isFile, isSymlink.
  std::string text = "[";
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      // Past the last entry errno stays 0. A failure part way (EIO on a
      // failing disk or a dropped share) is no listing: answering the entries
      // read so far would lose the rest without a word.
      if (errno == 0) break;
      const int code = errno;
      ::closedir(dir);
      return InvokeResponse::error(failure_text("failed to read directory", path, code));
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    const std::optional<mode_t> type = entry_type(dir_fd, *entry);
    if (!type) continue;
    if (text.size() > 1) text += ',';
    text += "{\"name\":";
    append_json_string(text, name);
    text += ",\"isDirectory\":";
    text += *type == S_IFDIR ? "true" : "false";
    // Only regular files count as files: a FIFO or device named like a photo
    // would block or never end when read.
    text += ",\"isFile\":";
    text += *type == S_IFREG ? "true" : "false";
    text += ",\"isSymlink\":";
    text += *type == S_IFLNK ? "true" : "false";
    text += '}';
  }
  ::closedir(dir);
  text += ']';
  return InvokeResponse::json_text(std::move(text));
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

// A read answers no more than a request may carry: without `maxSize`, a
// larger file is refused unread unless only its first bytes were asked for.
constexpr std::uint64_t kLargestRead = ipc::kMaxBodyBytes;

// Worker thread.
InvokeResponse read_file(const std::string& path, const ReadBounds& bounds) {
  if (has_nul(path)) return InvokeResponse::error(failure_text("failed to open file", path, EINVAL));
  std::optional<std::uint64_t> max_size = bounds.max_size;
  if (!max_size && !(bounds.limit && *bounds.limit <= kLargestRead)) max_size = kLargestRead;
  auto result = read_file_bounded(path, bounds.limit, max_size);
  if (auto* failure = std::get_if<IoError>(&result)) {
    const char* what = failure->stage == IoError::Stage::Open ? "failed to open file" : "failed to read file as text";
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
  auto parsed = parse_json_input(it->second);
  Json* record_ptr = std::get_if<Json>(&parsed);
  if (!record_ptr || !record_ptr->is_object()) return defaults;
  const Json& record = *record_ptr;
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

// Raw bytes (taken over, not copied), or a JSON list of byte values.
std::optional<Bytes> body_bytes(Invocation& invocation) {
  if (auto* raw = std::get_if<Bytes>(&invocation.body)) return std::move(*raw);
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
  if (has_nul(path)) return InvokeResponse::error(failure_text("failed to open file", path, EINVAL));
  const bool truncate = options.truncate.value_or(!options.append);
  std::optional<IoError> failure;
  if (options.create_new) {
    // Published whole too: a write cut short never leaves a file under a
    // name that the page then takes for a finished output.
    failure = create_file_whole(path, bytes, options.mode);
  } else if (truncate && !options.append) {
    // The usual whole-file write: swap in a complete new file so that a
    // failure part way never leaves a cut-off file behind.
    failure = replace_file(path, bytes, options.create, options.mode);
  } else {
    int flags = O_WRONLY;
    if (options.create) flags |= O_CREAT;
    if (options.append) flags |= O_APPEND;
    if (truncate) flags |= O_TRUNC;
    failure = write_file_in_place(path, bytes, flags, options.mode);
  }
  if (!failure) return InvokeResponse::json(nullptr);
  const char* what = failure->stage == IoError::Stage::Open ? "failed to open file" : "failed to write bytes to file";
  return InvokeResponse::error(failure_text(what, path, failure->code));
}

// Worker thread.
InvokeResponse exists(const std::string& path) {
  struct stat st {};
  return InvokeResponse::json(!has_nul(path) && ::stat(path.c_str(), &st) == 0);
}

// Every file-system call, the scope test included, runs on a worker: a path
// on a slow or dead mount must never hold up the window.
class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }

  // Main thread: reads the arguments and hands the rest to a worker.
  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    const std::string& action = invocation.action;
    if (action == "write_file") {
      write(app, invocation, std::move(resolve));
      return true;
    }
    if (action != "read_dir" && action != "read_file" && action != "exists") return false;
    auto argument = path_argument(invocation);
    if (!argument) {
      resolve(InvokeResponse::error(argument.error().message));
      return true;
    }
    std::function<InvokeResponse(const std::string&)> operation = action == "read_dir" ? read_dir : exists;
    if (action == "read_file") {
      auto bounds = read_bounds(invocation);
      if (!bounds) {
        resolve(InvokeResponse::error(bounds.error().message));
        return true;
      }
      operation = [bounds = *bounds](const std::string& path) { return read_file(path, bounds); };
    }
    ServiceHost* handle = &app;
    answer_on_worker(app.runtime(), std::move(resolve), [handle, operation, argument = std::move(*argument)] {
      const Json* options = argument.options ? &*argument.options : nullptr;
      auto path = admitted_path(*handle, argument.path, options);
      if (!path) return InvokeResponse::error(path.error().message);
      return operation(*path);
    });
    return true;
  }

 private:
  static void write(ServiceHost& app, Invocation& invocation, RequestSettler resolve) {
    auto header = invocation.headers.find("path");
    if (header == invocation.headers.end()) return resolve(InvokeResponse::error("missing file path"));
    std::string path = percent_decode(header->second);
    if (auto refusal = non_utf8_path_refusal(path, PathShown::Bare)) return resolve(InvokeResponse::error(*refusal));
    WriteOptions options = parse_write_options(invocation.headers);
    auto bytes = body_bytes(invocation);
    if (!bytes) return resolve(InvokeResponse::error("unexpected invoke body"));
    ServiceHost* handle = &app;
    answer_on_worker(app.runtime(), std::move(resolve),
                     [handle, path = std::move(path), bytes = std::move(*bytes), options = std::move(options)] {
                       Json base = Json::object();
                       if (!options.base_dir.is_null()) base["baseDir"] = options.base_dir;
                       auto admitted = admitted_path(*handle, path, &base);
                       if (!admitted) return InvokeResponse::error(admitted.error().message);
                       return write_file(*admitted, bytes, options);
                     });
  }
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell::services
