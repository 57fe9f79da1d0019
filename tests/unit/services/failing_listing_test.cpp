// A folder whose listing fails part way (a failing disk, a network share that
// goes away): the fs service in a probe process whose readdir() fails after
// a number of entries (a preloaded shim).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "probe.h"
#include "shell/invocation.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;

// The probe's answer to read_dir of `folder`, with readdir() failing with
// `code` after `after` entries.
std::string list_failing(const std::string& folder, int after, int code) {
  return run_fs_probe(READDIR_SHIM,
                      {{"READDIR_FAIL_AFTER", std::to_string(after)}, {"READDIR_FAIL_ERRNO", std::to_string(code)}},
                      {"read-dir", folder});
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
