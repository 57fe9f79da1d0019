#pragma once
// Whole-file reads and writes on POSIX descriptors, interrupted calls retried.
// Any thread (blocking).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shell/invocation.h"

namespace shell::services {

struct IoError {
  enum class Stage { Open, Read, Write };
  Stage stage;
  int code;  // errno
};

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int code);

std::variant<Bytes, IoError> read_whole_file(const std::string& path);

// At most the first `limit` bytes of the file (all of it without a limit).
// A file larger than `max_size` fails at the open stage with EFBIG before a
// byte is read; one that grows past it while being read fails at the read
// stage with EFBIG. So a caller can look at a file's first bytes, or refuse
// a huge one, without it ever being held in memory.
std::variant<Bytes, IoError> read_file_bounded(const std::string& path, std::optional<std::uint64_t> limit,
                                               std::optional<std::uint64_t> max_size);

// Replaces the file's content as a whole: the bytes go into a new file in the
// same folder, which is flushed and then renamed over `path`. A failure at any
// point leaves the old file untouched and removes the new one. The new file's
// name is fixed per target (".vandrel-<hash of the name>.tmp"): writes to one
// target take turns, and one left by a killed writer is removed by the next. Never creates
// folders. With `create` false a missing file fails to open. The replacement
// keeps an existing file's permission bits; a new file gets `new_file_mode`
// less the umask. A link is replaced at its target.
std::optional<IoError> replace_file(const std::string& path, const Bytes& bytes, bool create,
                                    unsigned new_file_mode = 0666);

// Opens `path` with `open_flags` (O_WRONLY plus O_CREAT/O_EXCL/O_APPEND/O_TRUNC
// as asked) and writes every byte into it directly.
std::optional<IoError> write_file_in_place(const std::string& path, const Bytes& bytes,
                                           int open_flags, unsigned mode);

// Creates `folder` and its missing parents (mode 0777 before the umask).
std::optional<IoError> create_folders(const std::string& folder);

}  // namespace shell::services
