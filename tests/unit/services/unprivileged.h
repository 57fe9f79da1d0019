#pragma once
// Running part of a test as a user without privileges. Root reads and
// searches folders whatever their permission bits say, so the cases about a
// folder the user cannot read only mean something as an ordinary user.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace shell::testing {

// The user and group id the tests drop to when they run as root ("nobody").
inline constexpr unsigned kUnprivilegedId = 65534;

struct UnprivilegedRun {
  bool ran = false;
  std::string why_not;  // when it did not run
};

// Runs `body` as an ordinary user: directly when the tests already run as
// one; as root, in a forked child that drops to kUnprivilegedId first, with
// `open_folders` made searchable and writable for everyone beforehand. In the
// child, failed expectations print as usual and fail the test through the
// child's exit status.
UnprivilegedRun run_unprivileged(const std::vector<std::string>& open_folders, const std::function<void()>& body);

}  // namespace shell::testing

// Runs the statements as an ordinary user, or skips the test saying why not.
#define RUN_UNPRIVILEGED(folders, ...)                                                         \
  do {                                                                                         \
    auto unprivileged_run = ::shell::testing::run_unprivileged(folders, [&] { __VA_ARGS__; }); \
    if (!unprivileged_run.ran) GTEST_SKIP() << unprivileged_run.why_not;                       \
  } while (false)
