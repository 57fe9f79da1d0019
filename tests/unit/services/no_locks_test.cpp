// Where flock() is not available: the fs and store services in a probe
// process whose flock() fails as on such file systems (a preloaded shim).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "probe.h"
#include "test_app.h"

namespace {

using namespace shell::testing;
namespace fs = std::filesystem;

// The probe's one line of output, run with flock() failing with `code`.
std::string probe(int code, std::vector<std::string> args) {
  return run_fs_probe(FLOCK_SHIM, {{"FLOCK_ERRNO", std::to_string(code)}}, std::move(args));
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
