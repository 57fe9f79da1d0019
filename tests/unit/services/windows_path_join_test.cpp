/*
 * Table-driven test of join_windows that checks each case's pieces against the expected path. Each
 * piece is shown in brackets on a mismatch, so empty pieces stay visible.
 */
#include "shell/services/windows_path_join.h"

#include <gtest/gtest.h>

namespace {

using shell::services::join_windows;

struct JoinCase {
  std::vector<std::string> pieces;
  std::string expected;
};

TEST(JoinWindows, FollowsTheWindowsRules) {
  // The cases cover forward slashes becoming backslashes, "." and ".." folding but never past a
  // drive or share root, and a later rooted or drive piece being appended. They also cover "\\?\"
  // being dropped before a drive but kept before UNC, and empty input joining to ".".
  const JoinCase cases[] = {
      {{"C:\\Photos", "a.jpg"}, "C:\\Photos\\a.jpg"},
      {{"C:\\Photos\\", "a.jpg"}, "C:\\Photos\\a.jpg"},
      {{"C:\\", "a.jpg"}, "C:\\a.jpg"},
      {{"C:/Photos/", "a.jpg"}, "C:\\Photos\\a.jpg"},
      {{"C:\\Photos\\.\\x", "..\\a.jpg"}, "C:\\Photos\\a.jpg"},
      {{"C:\\Photos", "..", "..", "a.jpg"}, "C:\\a.jpg"},
      {{"C:\\Photos", "\\Other", "a.jpg"}, "C:\\Photos\\Other\\a.jpg"},
      {{"C:\\Photos", "D:\\x"}, "C:\\Photos\\D:\\x"},
      {{"\\\\?\\C:\\Photos", "a.jpg"}, "C:\\Photos\\a.jpg"},
      {{"\\\\?\\UNC\\server\\share", "a.jpg"}, "\\\\?\\UNC\\server\\share\\a.jpg"},
      {{"\\\\server\\share", "a.jpg"}, "\\\\server\\share\\a.jpg"},
      {{"\\\\server\\share\\", "..", "a.jpg"}, "\\\\server\\share\\a.jpg"},
      {{"photos", "a.jpg"}, "photos\\a.jpg"},
      {{"..", "a"}, "..\\a"},
      {{"a\\\\\\b", ""}, "a\\b"},
      {{"C:\\Photos", ""}, "C:\\Photos"},
      {{}, "."},
      {{"", ""}, "."},
      {{".", "."}, "."},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (auto& p : c.pieces) shown += "[" + p + "]";
    EXPECT_EQ(join_windows(c.pieces), c.expected) << shown;
  }
}

}  // namespace
