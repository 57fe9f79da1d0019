// A folder whose listing fails part way (a failing disk, a network share that
// goes away): the fs service in a probe process whose readdir() fails after
// a number of entries (a preloaded shim).
#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "shell/invocation.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;

// The probe's answer to read_dir of `folder`, with readdir() failing with
// `code` after `after` entries.
std::string list_failing(const std::string& folder, int after, int code) {
  std::vector<std::string> argv = {FS_PROBE, "read-dir", folder};
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "LD_PRELOAD", READDIR_SHIM, TRUE);
  env = g_environ_setenv(env, "READDIR_FAIL_AFTER", std::to_string(after).c_str(), TRUE);
  env = g_environ_setenv(env, "READDIR_FAIL_ERRNO", std::to_string(code).c_str(), TRUE);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool spawned =
      g_spawn_sync(nullptr, raw.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, &error);
  g_strfreev(env);
  std::string text = spawned && out ? out : "";
  if (!spawned) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
  }
  g_free(out);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(FailingListing, IsAFailureNotTheEntriesReadSoFar) {
  TempFolder folder;
  // Five photos, "." and "..": a listing of 7 entries.
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) write_text(folder / name, "x");
  const std::string failed = "error: failed to read directory at path: " + folder.path() + " with error: ";
  struct Case {
    int after, code;
    std::string expected;  // the answer, or "" for the whole listing
  };
  const std::vector<Case> cases = {
      {4, EIO, failed + "Input/output error"},
      {0, EIO, failed + "Input/output error"},
      {6, ENOENT, failed + "No such file or directory"},  // one entry short of the end
      {8, EIO, ""},                                       // the end comes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    const std::string answer = list_failing(folder.path(), c.after, c.code);
    if (!c.expected.empty()) {
      EXPECT_EQ(answer, c.expected);
      continue;
    }
    Json listed = Json::parse(answer, nullptr, false);
    ASSERT_TRUE(listed.is_array()) << answer;
    EXPECT_EQ(listed.size(), 5u);
  }
}

}  // namespace
