// Another program takes an output's name while a write to it is under way:
// the fs service in a probe process whose first fsync() creates the name
// (a preloaded shim), after the write has found the name free and before it
// puts its file in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "probe.h"
#include "test_app.h"

namespace {

using namespace shell::testing;
namespace fs = std::filesystem;

std::string probe_with_name_taken(const std::string& name, std::vector<std::string> args) {
  return run_fs_probe(NAME_TAKEN_SHIM, {{"TAKE_NAME", name}}, std::move(args));
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NameTakenMidWrite, ACreateNewWriteLeavesTheOtherFileAndAPlainWriteReplacesIt) {
  TempFolder folder;
  const std::string target = folder / "a.jpg";
  struct Case {
    const char* options;
    std::string answer, content;
  };
  const Case cases[] = {
      {R"({"createNew":true})", "error: failed to open file at path: " + target + " with error: File exists", "theirs"},
      {"{}", "null", "ours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove(target);
    EXPECT_EQ(probe_with_name_taken(target, {"write", target, "ours", c.options}), c.answer);
    EXPECT_EQ(read_text(target), c.content);
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"a.jpg"}) << "the new file is left behind";
  }
}

}  // namespace
