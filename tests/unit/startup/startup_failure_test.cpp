// Start-up failures, run as real processes: exit status 101, the exact line
// on standard error, and no window.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome run(std::vector<std::string> argv, bool with_display) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  if (!with_display) env = g_environ_unsetenv(env, "DISPLAY");
  // A home of its own, so nothing of the user's is touched.
  gchar* home = g_dir_make_tmp("vandrel-startup-XXXXXX", nullptr);
  env = g_environ_setenv(env, "HOME", home, TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (std::string(home) + "/data").c_str(), TRUE);
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  Outcome out;
  bool spawned = g_spawn_sync(nullptr, args.data(), env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &err,
                              &wait_status, &error);
  g_strfreev(env);
  if (!spawned) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
  } else {
    out.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    out.err = err ? err : "";
  }
  g_free(err);
  std::string rm = std::string("rm -rf '") + home + "'";
  (void)!std::system(rm.c_str());
  g_free(home);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  gchar** parts = g_strsplit(text.c_str(), "\n", -1);
  for (gchar** p = parts; *p; ++p)
    if (**p) out.emplace_back(*p);
  g_strfreev(parts);
  return out;
}

TEST(StartupFailure, ContextThreadThatCannotStartEndsWithOneFatalLine) {
  auto out = run({STARTUP_PROBE, "thread"}, false);
  EXPECT_EQ(out.status, 101);
  auto l = lines(out.err);
  ASSERT_EQ(l.size(), 1u) << out.err;
  EXPECT_TRUE(g_str_has_prefix(l[0].c_str(), "unable to create thread with 8MiB stack: ")) << l[0];
}

TEST(StartupFailure, ContextThatFailsEndsAfterTheThreadsReportWithExactlyOneLine) {
  auto out = run({STARTUP_PROBE, "context"}, false);
  EXPECT_EQ(out.status, 101);
  auto l = lines(out.err);
  ASSERT_GE(l.size(), 2u) << out.err;
  // The failing thread reports first; then the entry function's one line.
  EXPECT_NE(out.err.find("broken table"), std::string::npos);
  EXPECT_EQ(l.back(), "the generated shell `Context` panicked during creation");
  EXPECT_EQ(out.err.find("the generated"), out.err.rfind("the generated"));
}

TEST(StartupFailure, GrantThatDoesNotResolveFailsOnTheContextThread) {
  // The context build fails like any other failure on its thread: reported,
  // then the entry function's line and status 101 (not an abort).
  auto out = run({STARTUP_PROBE, "access"}, false);
  EXPECT_EQ(out.status, 101);
  EXPECT_NE(out.err.find("the access of the window main does not resolve: "), std::string::npos) << out.err;
  auto l = lines(out.err);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), "the generated shell `Context` panicked during creation");
}

TEST(StartupFailure, BuildThatFailsEndsWithTheBuildErrorLine) {
  // Without a display the window system cannot start: the shell's build fails.
  auto out = run({VANDREL_EXECUTABLE}, false);
  EXPECT_EQ(out.status, 101);
  auto l = lines(out.err);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), "error while running shell application: failed to initialise GTK: cannot open the display");
}

}  // namespace
