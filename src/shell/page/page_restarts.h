#pragma once
// What follows when the page's web process ends: the page is loaded again,
// unless it keeps ending, when restarting it in a loop would only hide that
// from the user.

#include <chrono>
#include <deque>

namespace shell {

// How the web process ended.
enum class PageEnd { Crashed, OutOfMemory, EndedByProgram };

enum class PageRestart {
  Reload,  // load the page again
  GiveUp,  // show a message instead of the page
  Leave,   // the program ended it itself: nothing to do
};

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // This many ends within `kSpan` give up.
  static constexpr int kEndsToGiveUp = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // Main thread. Records an end at `now` and says what to do.
  PageRestart on_page_ended(PageEnd how, Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;  // within the last `kSpan`, oldest first
  bool given_up_ = false;
};

}  // namespace shell
