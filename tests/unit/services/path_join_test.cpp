/*
 * Checks join_posix against a table of piece lists and their joined paths: trailing and doubled
 * slashes, "." and ".." collapsing at the root and above it, non-ASCII names, empty pieces and the
 * empty list.
 */
#include "shell/services/path_join.h"

#include <gtest/gtest.h>

namespace {

using shell::services::join_posix;

struct JoinCase {
  std::vector<std::string> pieces;
  std::string expected;
};

TEST(JoinPosix, FollowsTheSameRulesWithSlashes) {
  const JoinCase cases[] = {
      {{"/photos", "a.jpg"}, "/photos/a.jpg"},
      {{"/photos/", "a.jpg"}, "/photos/a.jpg"},
      {{"/", "a.jpg"}, "/a.jpg"},
      {{"/p/./x", "../a.jpg"}, "/p/a.jpg"},
      {{"/p", "/q"}, "/p/q"},
      {{"/", ".."}, "/"},
      {{"a", "..", ".."}, ".."},
      {{"a//b"}, "a/b"},
      {{"./a", ""}, "a"},
      {{"/home/me/Ärger", "ÿ.jpg"}, "/home/me/Ärger/ÿ.jpg"},
      {{}, "."},
      {{"", ""}, "."},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets each piece so that empty pieces show up in a failure message, e.g. {"", ""} prints
    // as "[][]".
    for (auto& p : c.pieces) shown += "[" + p + "]";
    EXPECT_EQ(join_posix(c.pieces), c.expected) << shown;
  }
}

}  // namespace
