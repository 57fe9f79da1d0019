// Where flock() is not available: the fs and store services in a probe
// process whose flock() fails as on such file systems (a preloaded shim).
#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "test_app.h"

namespace {

using namespace shell::testing;
namespace fs = std::filesystem;

// The probe's one line of output, run with flock() failing with `code`.
std::string probe(int code, std::vector<std::string> args) {
  std::vector<std::string> argv = {FS_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "LD_PRELOAD", FLOCK_SHIM, TRUE);
  env = g_environ_setenv(env, "FLOCK_ERRNO", std::to_string(code).c_str(), TRUE);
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

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WithoutLocks, WritesAndSavesSucceedAndLeaveNothingBehind) {
  for (int code : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(code);
    TempFolder folder;
    const std::string a = folder / "a.jpg", b = folder / "b.jpg";
    EXPECT_EQ(probe(code, {"write", a, "one"}), "null");
    EXPECT_EQ(probe(code, {"write", a, "two"}), "null");
    EXPECT_EQ(read_text(a), "two");
    EXPECT_EQ(probe(code, {"write", b, "new", R"({"createNew":true})"}), "null");
    EXPECT_EQ(probe(code, {"write", b, "again", R"({"createNew":true})"}),
              "error: failed to open file at path: " + b + " with error: File exists");
    EXPECT_EQ(read_text(b), "new");
    EXPECT_EQ(probe(code, {"save-store", folder / "settings.json", R"({"jpegQuality":80})"}), "null");
    EXPECT_EQ(read_text(folder / "settings.json"), "{\n  \"settings\": {\n    \"jpegQuality\": 80\n  }\n}");
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"a.jpg", "b.jpg", "settings.json"}));
  }
}

TEST(WithoutLocks, AKilledWritersFileStaysAndLaterWritesGoAroundIt) {
  // Without locks a file under the shared temporary name may be a running
  // write's: it is never taken away, and later writes use names of their own.
  TempFolder folder;
  const std::string a = folder / "a.jpg";
  write_text(a, "old");
  ASSERT_EQ(probe(ENOLCK, {"killed-write", a, "65536"}), "killed");
  EXPECT_EQ(read_text(a), "old");
  const auto left = folder_entries(folder.path());
  ASSERT_EQ(left.size(), 2u);
  for (const char* text : {"new", "newer"}) {
    EXPECT_EQ(probe(ENOLCK, {"write", a, text}), "null");
    EXPECT_EQ(read_text(a), text);
  }
  EXPECT_EQ(probe(ENOLCK, {"write", folder / "c.jpg", "c", R"({"createNew":true})"}), "null");
  auto now = left;
  now.push_back("c.jpg");
  std::sort(now.begin(), now.end());
  EXPECT_EQ(folder_entries(folder.path()), now) << "only the killed write's file is left over";
}

}  // namespace
