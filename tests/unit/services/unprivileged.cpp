/*
 * Runs a test body with an ordinary user's privileges. When the effective uid is not root it calls
 * the body in place. As root it forks a child that drops groups, gid and uid to kUnprivilegedId
 * and runs the body there. A failed drop sends its reason back through a pipe and becomes a
 * not-ran result, which the macro turns into a skip.
 */
#include "unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace shell::testing {
namespace {

// The child exits with this status only when the drop fails, so the parent can tell it apart from
// the body's exit status of 0 or 1.
constexpr int kCouldNotDrop = 77;

}  // namespace

UnprivilegedRun run_unprivileged(const std::vector<std::string>& open_folders, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return {true, {}};
  }
  for (const auto& folder : open_folders) ::chmod(folder.c_str(), 0777);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {false, "as root, and no pipe to a child: " + std::string(std::strerror(errno))};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0)
    return {false, "as root, and no child process to drop privileges in: " + std::string(std::strerror(errno))};
  if (child == 0) {
    ::close(pipe_fds[0]);
    const gid_t id = kUnprivilegedId;
    // setgroups and setgid need root, so both run before setuid gives root up.
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(kUnprivilegedId) != 0) {
      std::string why =
          "as root, and cannot drop to user " + std::to_string(kUnprivilegedId) + ": " + std::strerror(errno);
      (void)!::write(pipe_fds[1], why.data(), why.size());
      ::_exit(kCouldNotDrop);
    }
    body();
    std::fflush(nullptr);
    // No destructors: the parent's objects are the parent's to clean up.
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  std::string why;
  char buffer[256];
  // The parent closed its write end, so the read reaches end of file once the child exits, and the
  // reason is complete before waitpid.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    why.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCouldNotDrop) return {false, why};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the part run as user " << kUnprivilegedId << " failed (its messages are above)";
  return {true, {}};
}

}  // namespace shell::testing
