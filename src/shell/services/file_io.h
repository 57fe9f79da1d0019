#pragma once
// Whole-file reads and writes on POSIX descriptors, interrupted calls retried.
// Any thread (blocking).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shell/invocation.h"
#include "shell/text/error_text.h"  // system_error_text words an IoError's code

namespace shell::services {

struct IoError {
  enum class Stage { Open, Read, Write };
  Stage stage;
  int code;  // errno
};

std::variant<Bytes, IoError> read_whole_file(const std::string& path);

// At most the first `limit` bytes of the file (all of it without a limit).
// A file larger than `max_size` fails at the open stage with EFBIG before a
// byte is read; one that grows past it while being read fails at the read
// stage with EFBIG. So a caller can look at a file's first bytes, or refuse
// a huge one, without it ever being held in memory. A pipe, device or socket
// fails at the open stage with EINVAL, unread, and its open never waits.
std::variant<Bytes, IoError> read_file_bounded(const std::string& path, std::optional<std::uint64_t> limit,
                                               std::optional<std::uint64_t> max_size);

// Replaces the file's content as a whole: the bytes go into a new file in the
// same folder, which is flushed and then renamed over `path`. A failure at any
// point leaves the old file untouched and removes the new one. The new file's
// name is fixed per target (".vandrel-<hash of the name>.tmp"): writes to one
// target take turns, and one left by a killed writer is removed by the next;
// what else holds that name (a folder, a link) is left alone and the write
// takes a name of its own.
// Where the file system has no locks, writes do without them: they no longer
// take turns (each still lands whole), and a file left by a killed writer
// stays. Every step works relative to the folder, so any target whose own
// path the system takes can be written. Never creates folders. With `create`
// false a missing file fails to open. An existing target that is a pipe,
// device or socket fails to open with EINVAL at once. The replacement keeps
// an existing file's permission bits; a new file gets `new_file_mode` less
// the umask. A link is replaced at the end of its links, in that folder, also
// when nothing is there yet.
std::optional<IoError> replace_file(const std::string& path, const Bytes& bytes, bool create,
                                    unsigned new_file_mode = 0666);

// Creates `path` as a whole, as replace_file does, but only while no file of
// that name exists: otherwise it fails to open with EEXIST, also when one
// appears while the bytes are written. Nothing partial ever has the name.
std::optional<IoError> create_file_whole(const std::string& path, const Bytes& bytes, unsigned new_file_mode);

// Opens `path` with `open_flags` (O_WRONLY plus O_CREAT/O_EXCL/O_APPEND/O_TRUNC
// as asked) and writes every byte into it directly. What is not a regular
// file fails to open, as for replace_file.
std::optional<IoError> write_file_in_place(const std::string& path, const Bytes& bytes, int open_flags, unsigned mode);

// Creates `folder` and its missing parents (mode 0777 before the umask).
std::optional<IoError> create_folders(const std::string& folder);

}  // namespace shell::services
