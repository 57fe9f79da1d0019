#include "shell/services/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "shell/services/path_join.h"

namespace shell::services {
namespace {

// What a pipe, device or socket is refused with, by reads and writes alike:
// opening one can block for ever, and reading one may never end.
constexpr int kNotARegularFile = EINVAL;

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

int open_retrying(int dir_fd, const char* name, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens without ever waiting for a pipe's other end: O_NONBLOCK until the
// descriptor is known to be a regular file, which ignores it anyway.
// `is_dir_code`: what a folder is refused with (0: taken like a file).
int open_regular(int dir_fd, const char* name, int flags, unsigned mode, int is_dir_code) {
  int fd = open_retrying(dir_fd, name, flags | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int code = 0;
  if (::fstat(fd, &st) != 0) code = errno;
  else if (S_ISDIR(st.st_mode)) code = is_dir_code;
  else if (!S_ISREG(st.st_mode)) code = kNotARegularFile;
  if (code == 0) code = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? 0 : errno;
  if (code != 0) {
    ::close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

std::optional<IoError> write_in_place_at(int dir_fd, const char* name, const Bytes& bytes, int open_flags,
                                         unsigned mode) {
  // Refused before the open, which would fail on a pipe without a reader;
  // the open's own check covers one that appears meanwhile.
  struct stat st {};
  if (!(open_flags & O_EXCL) && ::fstatat(dir_fd, name, &st, 0) == 0 && !S_ISREG(st.st_mode))
    return IoError{IoError::Stage::Open, S_ISDIR(st.st_mode) ? EISDIR : kNotARegularFile};
  int fd = open_regular(dir_fd, name, open_flags, mode, EISDIR);
  if (fd < 0) return IoError{IoError::Stage::Open, errno};
  auto failure = write_all(fd, bytes);
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = IoError{IoError::Stage::Write, errno};
  return failure;
}

std::string name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of a whole-file write to the name `target`, beside it.
// Its name has a fixed length and is the same for every write to that
// target, so that a file left behind by a writer that was killed is found by
// the next write there.
std::string temp_name_for(const std::string& target) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a of the target's name
  for (unsigned char c : target) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, ".vandrel-%016llx.tmp", static_cast<unsigned long long>(hash));
  return name;
}

// A temporary name of this write's own, for where the shared one cannot be
// told apart from a leftover (no locks).
std::string own_temp_name(const std::string& shared) {
  static std::atomic<std::uint32_t> counter{0};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%08x%08x.tmp", static_cast<unsigned>(::getpid()),
                static_cast<unsigned>(counter.fetch_add(1)));
  return shared.substr(0, shared.size() - 4) + suffix;
}

bool names_file(int fd, int dir_fd, const std::string& name) {
  struct stat open_st {
  }, name_st{};
  return ::fstat(fd, &open_st) == 0 && ::fstatat(dir_fd, name.c_str(), &name_st, AT_SYMLINK_NOFOLLOW) == 0 &&
         open_st.st_dev == name_st.st_dev && open_st.st_ino == name_st.st_ino;
}

enum class Lock { Held, Unsupported, Failed };

// File systems without working locks (NFS without its lock service, some
// network shares) answer ENOLCK or EOPNOTSUPP.
Lock lock_exclusive(int fd) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Lock::Held;
  return errno == ENOLCK || errno == EOPNOTSUPP ? Lock::Unsupported : Lock::Failed;
}

// Creates the temporary file `temp` in `dir_fd` afresh and holds an exclusive
// lock on it for as long as the descriptor stays open. Whoever holds the lock
// on the file that the name currently refers to owns the name. A file of that
// name that no one holds is a leftover of a killed writer and is removed;
// while another write to the same target runs, this waits for it.
// What is under the name and cannot be one of our temporary files (a folder,
// a link, a pipe, a file this user may not open or remove) is left alone,
// and the write takes a name of its own instead (`temp` changes). So does a
// write where the file system has no locks: a file found under the name may
// be another write's, and a file is removed only by the write that made it.
int create_temp(int dir_fd, std::string& temp, unsigned mode) {
  const std::string shared = temp;
  auto take_own_name = [&] { temp = own_temp_name(shared); };
  for (int attempt = 0; attempt < 64; ++attempt) {
    int fd = open_retrying(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) {
      switch (lock_exclusive(fd)) {
        case Lock::Held:
          if (names_file(fd, dir_fd, temp)) return fd;
          break;                            // removed as a leftover before the lock was taken: start again
        case Lock::Unsupported: return fd;  // made by this write, and no one else removes it
        case Lock::Failed: {
          int code = errno;
          if (names_file(fd, dir_fd, temp)) ::unlinkat(dir_fd, temp.c_str(), 0);
          ::close(fd);
          errno = code;
          return -1;
        }
      }
      ::close(fd);
      continue;
    }
    if (errno != EEXIST) return -1;
    int other = open_retrying(dir_fd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (other < 0) {
      if (errno != ENOENT) take_own_name();  // a link (ELOOP), or a file not ours to open
      continue;                              // ENOENT: its writer finished meanwhile
    }
    struct stat st {};
    if (::fstat(other, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(other);
      take_own_name();
      continue;
    }
    switch (lock_exclusive(other)) {
      case Lock::Held:
        // Locked and still under the name: its writer is gone.
        if (names_file(other, dir_fd, temp) && ::unlinkat(dir_fd, temp.c_str(), 0) != 0 && errno != ENOENT)
          take_own_name();  // a sticky folder, where only its owner may remove it
        break;
      case Lock::Unsupported: take_own_name(); break;
      case Lock::Failed: {
        int code = errno;
        ::close(other);
        errno = code;
        return -1;
      }
    }
    ::close(other);
  }
  // Never EEXIST: a write that creates a new file would take it for its
  // target being there.
  errno = EAGAIN;
  return -1;
}

void sync_folder(int dir_fd) {
  int fd = open_retrying(dir_fd, ".", O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the new file is in place already
  ::close(fd);
}

// Puts the finished temporary file under `name`: over what is there, or
// only while the name is free (EEXIST otherwise).
int publish(int dir_fd, const std::string& temp, const std::string& name, bool replace) {
  if (replace) return ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0 ? 0 : errno;
  if (::renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system that cannot rename without replacing: a second link
  // cannot replace either.
  if (::linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) != 0) return errno;
  ::unlinkat(dir_fd, temp.c_str(), 0);
  return 0;
}

// A folder descriptor: every step of a whole-file write works relative to
// it, so a path the system takes for the target is never made too long by
// the temporary file's longer name.
struct Folder {
  int fd = -1;
  explicit Folder(const std::string& path) : fd(open_retrying(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY, 0)) {}
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

// Where the link `path` leads, followed link by link (relative targets from
// the link's folder, as the system does) to a name that is no link, whether
// anything is there or not. 0, or the errno an open through it would give.
int link_chain_end(const std::string& path, std::string& end) {
  end = path;
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit
    char target[PATH_MAX];
    const ssize_t n = ::readlink(end.c_str(), target, sizeof target);
    if (n < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;  // no link, or nothing there
    if (n == 0) return ENOENT;
    if (static_cast<std::size_t>(n) == sizeof target) return ENAMETOOLONG;
    const std::string next(target, static_cast<std::size_t>(n));
    end = next.front() == '/' ? next : folder_of(end) + "/" + next;
  }
  return ELOOP;
}

enum class Whole { Replace, CreateNew };

std::optional<IoError> write_whole(const std::string& path, const Bytes& bytes, Whole how, bool create,
                                   unsigned new_file_mode, bool follow_link) {
  const int truncating = O_WRONLY | O_TRUNC | (create ? O_CREAT : 0);
  if (path.empty()) return IoError{IoError::Stage::Open, ENOENT};
  const std::string name = name_of(path);
  // A path that ends in "/" names a folder or nothing: the system says which.
  if (name.empty() || name == "." || name == "..")
    return write_in_place_at(AT_FDCWD, path.c_str(), bytes,
                             how == Whole::CreateNew ? O_WRONLY | O_CREAT | O_EXCL : truncating, new_file_mode);
  Folder folder(folder_of(path));
  if (folder.fd < 0) return IoError{IoError::Stage::Open, errno};

  struct stat st {};
  bool exists = ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return IoError{IoError::Stage::Open, errno};
  if (how == Whole::CreateNew) {
    if (exists) return IoError{IoError::Stage::Open, EEXIST};
  } else if (exists && S_ISLNK(st.st_mode)) {
    // A link that appeared after its chain was followed: as an open takes it.
    if (!follow_link) return write_in_place_at(folder.fd, name.c_str(), bytes, truncating, new_file_mode);
    // Replaced where the link leads, through a temporary file in that folder,
    // also when nothing is there yet (a dangling link creates its target).
    std::string end;
    if (int code = link_chain_end(path, end)) return IoError{IoError::Stage::Open, code};
    return write_whole(end, bytes, how, create, new_file_mode, false);
  } else if (exists && S_ISDIR(st.st_mode)) {
    return IoError{IoError::Stage::Open, EISDIR};
  } else if (exists && !S_ISREG(st.st_mode)) {
    return IoError{IoError::Stage::Open, kNotARegularFile};
  } else if (exists) {
    // A file the caller may not write stays refused, as an open would refuse it.
    if (::faccessat(folder.fd, name.c_str(), W_OK, 0) != 0) return IoError{IoError::Stage::Open, errno};
  } else if (!create) {
    return IoError{IoError::Stage::Open, ENOENT};
  }

  std::string temp = temp_name_for(name);
  int fd = create_temp(folder.fd, temp, new_file_mode);
  if (fd < 0) {
    int code = errno;
    // A writable file in a folder we may not add to: only an in-place write is possible.
    if (exists && (code == EACCES || code == EPERM || code == EROFS))
      return write_in_place_at(folder.fd, name.c_str(), bytes, truncating, new_file_mode);
    return IoError{IoError::Stage::Open, code};
  }
  // The name is removed while the lock is still held: after the close it may
  // already belong to the next writer.
  auto fail = [&](IoError::Stage stage, int code) {
    ::unlinkat(folder.fd, temp.c_str(), 0);
    ::close(fd);
    return IoError{stage, code};
  };
  if (exists) {
    ::fchmod(fd, st.st_mode & 07777);
    // Only root may; keeps the owner when it can.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {}
  }
  if (auto failure = write_all(fd, bytes)) return fail(IoError::Stage::Write, failure->code);
  if (::fsync(fd) != 0) return fail(IoError::Stage::Write, errno);
  if (int code = publish(folder.fd, temp, name, how == Whole::Replace)) {
    // The name was taken meanwhile: what an exclusive open would have said.
    return fail(code == EEXIST && how == Whole::CreateNew ? IoError::Stage::Open : IoError::Stage::Write, code);
  }
  ::close(fd);  // the content is flushed already: a late close error changes nothing
  sync_folder(folder.fd);
  return std::nullopt;
}

}  // namespace

std::variant<Bytes, IoError> read_whole_file(const std::string& path) {
  return read_file_bounded(path, std::nullopt, std::nullopt);
}

std::variant<Bytes, IoError> read_file_bounded(const std::string& path, std::optional<std::uint64_t> limit,
                                               std::optional<std::uint64_t> max_size) {
  // A folder opens; reading it fails as it always would.
  int fd = open_regular(AT_FDCWD, path.c_str(), O_RDONLY, 0, 0);
  if (fd < 0) return IoError{IoError::Stage::Open, errno};
  Bytes out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return IoError{IoError::Stage::Read, EISDIR};
  }
  if (st.st_size > 0) {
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

std::optional<IoError> write_file_in_place(const std::string& path, const Bytes& bytes, int open_flags, unsigned mode) {
  return write_in_place_at(AT_FDCWD, path.c_str(), bytes, open_flags, mode);
}

std::optional<IoError> replace_file(const std::string& path, const Bytes& bytes, bool create, unsigned new_file_mode) {
  return write_whole(path, bytes, Whole::Replace, create, new_file_mode, true);
}

std::optional<IoError> create_file_whole(const std::string& path, const Bytes& bytes, unsigned new_file_mode) {
  return write_whole(path, bytes, Whole::CreateNew, true, new_file_mode, false);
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
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return IoError{IoError::Stage::Open, errno};
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return IoError{IoError::Stage::Open, errno};
  if (!S_ISDIR(st.st_mode)) return IoError{IoError::Stage::Open, ENOTDIR};
  return std::nullopt;
}

}  // namespace shell::services
