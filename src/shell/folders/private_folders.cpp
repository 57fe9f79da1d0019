/*
 * Names private folders after the process that made them ("<prefix>-<pid>-<start>-" plus a
 * six-character suffix), reads a process's start time from /proc, and removes folders whose maker
 * has ended. remove_left_behind_folders parses each name with private_folder_maker, asks the given
 * probe about that pid, and lets maker_has_ended compare start times, so a pid reused by a later
 * process keeps no folder alive. ensure_writable_folder creates a folder and checks that a file
 * can be made in it.
 */
#include "shell/folders/private_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace shell {
namespace {

constexpr std::size_t kSuffixLength = 6;  // what mkdtemp puts in for "XXXXXX"

// The whole text must parse: empty text, trailing characters and values outside T all give
// nothing.
template <typename T>
std::optional<T> number(std::string_view text) {
  T value{};
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

ProcessProbe probe_process(pid_t pid) {
  if (pid <= 0) return {ProcessProbe::Unknown};
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOENT means there is no /proc entry for the pid, so the process has ended; other errors such
  // as EACCES leave the answer Unknown.
  if (fd < 0) return {errno == ENOENT || errno == ESRCH ? ProcessProbe::Gone : ProcessProbe::Unknown};
  char buffer[1024];
  const ssize_t length = read(fd, buffer, sizeof buffer - 1);
  // errno is saved before close, which may overwrite it.
  const int read_error = errno;
  close(fd);
  // The process ended between the open and the read.
  if (length < 0) return {read_error == ESRCH ? ProcessProbe::Gone : ProcessProbe::Unknown};
  const std::string line(buffer, static_cast<std::size_t>(length));
  // "pid (command) state ppid ...": the command may hold anything, so the
  // fields are counted from its last ")". The start time is field 22.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {ProcessProbe::Unknown};
  // The text after ")" begins with field 3, the state.
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  fields >> state;
  // A zombie cannot use anything any more; it only waits to be reaped.
  if (state == "Z" || state == "X") return {ProcessProbe::Gone};
  std::string field;
  // Reads fields 4 to 22 and keeps only field 22; a line that ends early stops the loop and gives
  // Unknown.
  for (int i = 4; i <= 22 && fields >> field; ++i) {
    if (i < 22) continue;
    if (auto start = number<std::uint64_t>(field)) return {ProcessProbe::Running, *start};
  }
  return {ProcessProbe::Unknown};
}

// Nothing when the process's own stat line cannot be read.
std::optional<ProcessStamp> own_process_stamp() {
  const pid_t pid = getpid();
  ProcessProbe self = probe_process(pid);
  if (self.kind != ProcessProbe::Running) return std::nullopt;
  return ProcessStamp{pid, self.start};
}

// Prefix "shell", pid 42 and start 9000 give "shell-42-9000-"; the caller adds the six-character
// suffix.
std::string private_folder_stem(std::string_view prefix, const ProcessStamp& maker) {
  return std::string(prefix) + "-" + std::to_string(maker.pid) + "-" + std::to_string(maker.start) + "-";
}

std::optional<ProcessStamp> private_folder_maker(std::string_view prefix, std::string_view name) {
  // "shell-42-9000-abc123" gives {42, 9000}; a suffix of any other length, a missing '-' after the
  // prefix, or a pid of zero gives nothing.
  if (!name.starts_with(prefix) || name.size() < prefix.size() + 1 || name[prefix.size()] != '-') return std::nullopt;
  std::string_view rest = name.substr(prefix.size() + 1);
  const auto first = rest.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = rest.find('-', first + 1);
  if (second == std::string_view::npos || rest.size() - second - 1 != kSuffixLength) return std::nullopt;
  auto pid = number<pid_t>(rest.substr(0, first));
  auto start = number<std::uint64_t>(rest.substr(first + 1, second - first - 1));
  if (!pid || !start || *pid <= 0) return std::nullopt;
  return ProcessStamp{*pid, *start};
}

// Only an end that is certain counts: Unknown keeps the folder, and Running with the same start
// time means the maker is still alive.
bool maker_has_ended(const ProcessStamp& maker, const ProcessProbe& now) {
  switch (now.kind) {
    case ProcessProbe::Gone: return true;
    case ProcessProbe::Running: return now.start != maker.start;  // the pid went to a later process
    default: return false;
  }
}

std::vector<std::string> remove_left_behind_folders(const std::string& base, std::string_view prefix,
                                                    const std::function<ProcessProbe(pid_t)>& probe) {
  std::vector<std::string> removed;
  DIR* dir = opendir(base.c_str());
  if (!dir) return removed;
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    auto maker = private_folder_maker(prefix, name);
    // "." and ".." never parse as folder names, so they are skipped here.
    if (!maker) continue;
    struct stat st {};
    // The entry itself, never what a link points to.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only real directories owned by the effective user are removed.
    if (!S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    if (!maker_has_ended(*maker, probe(maker->pid))) continue;
    const std::string path = base + "/" + std::string(name);
    std::error_code failed;
    std::filesystem::remove_all(path, failed);  // removes links inside, does not follow them
    // A folder that is only partly removed is left out of the returned list.
    if (!failed) removed.push_back(path);
  }
  closedir(dir);
  return removed;
}

// create_directories also succeeds when the folder already exists; mkstemp makes a uniquely named
// probe file, so callers running at the same time do not collide, and the file is removed straight
// away.
Result<void> ensure_writable_folder(const std::string& dir) {
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  if (failed) return error(failed.message());
  std::string probe = dir + "/.write-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return error(std::strerror(errno));
  close(fd);
  unlink(probe.c_str());
  return {};
}

}  // namespace shell
