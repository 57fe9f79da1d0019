#include "shell/services/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "shell/services/path_join.h"

namespace shell::services {
namespace {

std::optional<IoError> write_all(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoError{IoError::Stage::Write, errno};
    }
    if (n == 0) return IoError{IoError::Stage::Write, EIO};
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

int open_retrying(const char* path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of a whole-file write to `target`, beside it. Its name
// has a fixed length, so it fits wherever the target's name fits, and is the
// same for every write to that target, so that a file left behind by a
// writer that was killed is found by the next write there.
std::string temp_path_for(const std::string& target) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a of the target's name
  for (unsigned char c : name_of(target)) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, ".vandrel-%016llx.tmp", static_cast<unsigned long long>(hash));
  return folder_of(target) + "/" + name;
}

bool names_file(int fd, const std::string& path) {
  struct stat open_st{}, path_st{};
  return ::fstat(fd, &open_st) == 0 && ::lstat(path.c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
         open_st.st_ino == path_st.st_ino;
}

bool lock_exclusive(int fd) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Creates the temporary file `temp` afresh and holds an exclusive lock on it
// for as long as the descriptor stays open. Whoever holds the lock on the
// file that the name currently refers to owns the name. A file of that name
// that no one holds is a leftover of a killed writer and is removed; while
// another write to the same target runs, this waits for it.
int create_temp(const std::string& temp, unsigned mode) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    int fd = open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) {
      if (lock_exclusive(fd) && names_file(fd, temp)) return fd;
      ::close(fd);  // removed as a leftover before the lock was taken: start again
      continue;
    }
    if (errno != EEXIST) return -1;
    int other = open_retrying(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (other < 0) {
      if (errno == ENOENT) continue;  // its writer finished meanwhile
      if (errno == ELOOP) {           // a link under our name is not ours to follow
        ::unlink(temp.c_str());
        continue;
      }
      return -1;
    }
    if (!lock_exclusive(other)) {
      int code = errno;
      ::close(other);
      errno = code;
      return -1;
    }
    // Locked and still under the name: its writer is gone.
    if (names_file(other, temp)) ::unlink(temp.c_str());
    ::close(other);
  }
  errno = EEXIST;
  return -1;
}

void sync_folder(const std::string& folder) {
  int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is already done
  ::close(fd);
}

}  // namespace

std::string system_error_text(int code) { return std::generic_category().message(code); }

std::variant<Bytes, IoError> read_whole_file(const std::string& path) {
  return read_file_bounded(path, std::nullopt, std::nullopt);
}

std::variant<Bytes, IoError> read_file_bounded(const std::string& path, std::optional<std::uint64_t> limit,
                                               std::optional<std::uint64_t> max_size) {
  int fd = open_retrying(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return IoError{IoError::Stage::Open, errno};
  Bytes out;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (max_size && size > *max_size) {
      ::close(fd);
      return IoError{IoError::Stage::Open, EFBIG};
    }
    out.reserve(static_cast<std::size_t>(limit ? std::min(size, *limit) : size));
  }
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    std::size_t want = sizeof buffer;
    if (limit) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *limit - out.size()));
    if (want == 0) break;
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return IoError{IoError::Stage::Read, code};
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
    if (max_size && out.size() > *max_size) {
      ::close(fd);
      return IoError{IoError::Stage::Read, EFBIG};
    }
  }
  ::close(fd);
  return out;
}

std::optional<IoError> write_file_in_place(const std::string& path, const Bytes& bytes,
                                           int open_flags, unsigned mode) {
  int fd = open_retrying(path.c_str(), open_flags, mode);
  if (fd < 0) return IoError{IoError::Stage::Open, errno};
  auto failure = write_all(fd, bytes);
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = IoError{IoError::Stage::Write, errno};
  return failure;
}

std::optional<IoError> replace_file(const std::string& path, const Bytes& bytes, bool create,
                                    unsigned new_file_mode) {
  const int truncating = O_WRONLY | O_TRUNC | (create ? O_CREAT : 0);
  std::string target = path;
  struct stat link_st{};
  if (::lstat(path.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
    char resolved[PATH_MAX];
    // A dangling link: writing through it creates its target, as an open would.
    if (!::realpath(path.c_str(), resolved)) return write_file_in_place(path, bytes, truncating, new_file_mode);
    target = resolved;
  }

  struct stat st{};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // Devices, pipes and folders are not files to swap; let the open decide.
    if (!S_ISREG(st.st_mode)) return write_file_in_place(target, bytes, truncating, new_file_mode);
    // A file the caller may not write stays refused, as an open would refuse it.
    if (::access(target.c_str(), W_OK) != 0) return IoError{IoError::Stage::Open, errno};
  } else if (!create) {
    return IoError{IoError::Stage::Open, ENOENT};
  }

  const std::string temp = temp_path_for(target);
  int fd = create_temp(temp, new_file_mode);
  if (fd < 0) {
    int code = errno;
    // A writable file in a folder we may not add to: only an in-place write is possible.
    if (exists && (code == EACCES || code == EPERM || code == EROFS))
      return write_file_in_place(target, bytes, truncating, new_file_mode);
    return IoError{IoError::Stage::Open, code};
  }
  // The name is removed while the lock is still held: after the close it may
  // already belong to the next writer.
  auto fail = [&](int code) {
    ::unlink(temp.c_str());
    ::close(fd);
    return IoError{IoError::Stage::Write, code};
  };
  if (exists) {
    ::fchmod(fd, st.st_mode & 07777);
    // Only root may; keeps the owner when it can.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
  }
  if (auto failure = write_all(fd, bytes)) return fail(failure->code);
  if (::fsync(fd) != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  ::close(fd);  // the content is flushed already: a late close error changes nothing
  sync_folder(folder_of(target));
  return std::nullopt;
}

std::optional<IoError> create_folders(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  std::string partial;
  std::size_t pos = 0;
  while (pos <= folder.size()) {
    std::size_t end = folder.find('/', pos);
    if (end == std::string::npos) end = folder.size();
    partial = folder.substr(0, end);
    pos = end + 1;
    if (partial.empty() || partial == "." || partial == "..") continue;
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
      return IoError{IoError::Stage::Open, errno};
  }
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return IoError{IoError::Stage::Open, errno};
  if (!S_ISDIR(st.st_mode)) return IoError{IoError::Stage::Open, ENOTDIR};
  return std::nullopt;
}

}  // namespace shell::services
