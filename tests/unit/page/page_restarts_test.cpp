/*
 * Drives PageRestarts through sequences of web-process ends at chosen times and compares each
 * returned PageRestart with the expected one. Crashes and out-of-memory ends are counted together,
 * and the third counted end inside a minute turns Reload into GiveUp for good. An end the program
 * caused itself is answered with Leave and is not counted.
 */
#include "shell/page/page_restarts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::PageEnd;
using shell::PageRestart;
using shell::PageRestarts;
using namespace std::chrono_literals;

// Each case: the seconds at which the web process ended (all crashes) and
// what each end brings.
TEST(PageRestarts, ReloadsUntilThePageEndsThreeTimesWithinAMinute) {
  struct Case {
    const char* what;
    std::vector<int> at;
    std::vector<PageRestart> expected;
  };
  const auto R = PageRestart::Reload;
  const auto G = PageRestart::GiveUp;
  // The window is shorter than sixty seconds: ends at 0, 30 and 60 span exactly a minute and still
  // reload, while 0, 30 and 59 give up.
  const std::vector<Case> cases = {
      {"one end", {0}, {R}},
      {"two within a minute", {0, 5}, {R, R}},
      {"three within a minute", {0, 5, 10}, {R, R, G}},
      {"three within a minute, the third at its last second", {0, 30, 59}, {R, R, G}},
      {"ends spread wider than a minute", {0, 30, 60, 90, 120}, {R, R, R, R, R}},
      {"three close together after older ones", {0, 100, 101, 102}, {R, R, R, G}},
      {"once given up, it stays given up", {0, 1, 2, 500}, {R, R, G, G}},
  };
  const auto start = PageRestarts::Clock::time_point{} + 1000s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh PageRestarts for each case, so no case sees the ends of another.
    PageRestarts restarts;
    std::vector<PageRestart> got;
    for (int s : c.at) got.push_back(restarts.on_page_ended(PageEnd::Crashed, start + std::chrono::seconds(s)));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(PageRestarts, OutOfMemoryCountsLikeACrashAndTheProgramsOwnEndIsLeftAlone) {
  PageRestarts restarts;
  const auto t = PageRestarts::Clock::time_point{} + 1000s;
  EXPECT_EQ(restarts.on_page_ended(PageEnd::OutOfMemory, t), PageRestart::Reload);
  // If this end were counted, the crash at t + 2s would be the third within a minute and give up;
  // Reload there shows it is not.
  EXPECT_EQ(restarts.on_page_ended(PageEnd::EndedByProgram, t + 1s), PageRestart::Leave);
  EXPECT_EQ(restarts.on_page_ended(PageEnd::Crashed, t + 2s), PageRestart::Reload);
  EXPECT_EQ(restarts.on_page_ended(PageEnd::OutOfMemory, t + 3s), PageRestart::GiveUp);
}

}  // namespace
