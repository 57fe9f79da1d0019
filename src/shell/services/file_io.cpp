#include "shell/services/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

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

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, exclusive file beside `path`, created with `mode` so that the umask
// applies as for any new file.
int create_sibling(const std::string& path, unsigned mode, std::string& temp_path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string folder = folder_of(path);
  const std::string name = name_of(path);
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temp_path = folder + "/." + name + "." + suffix + ".tmp";
    int fd = open_retrying(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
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

  std::string temp;
  int fd = create_sibling(target, new_file_mode, temp);
  if (fd < 0) {
    int code = errno;
    // A writable file in a folder we may not add to: only an in-place write is possible.
    if (exists && (code == EACCES || code == EPERM || code == EROFS))
      return write_file_in_place(target, bytes, truncating, new_file_mode);
    return IoError{IoError::Stage::Open, code};
  }
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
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
  if (::close(fd) != 0 && errno != EINTR) {
    int code = errno;
    ::unlink(temp.c_str());
    return IoError{IoError::Stage::Write, code};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return IoError{IoError::Stage::Write, code};
  }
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
