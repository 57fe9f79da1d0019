#include "shell/page/page_restarts.h"

#include "shell/thread_role.h"

namespace shell {

PageRestart PageRestarts::on_page_ended(PageEnd how, Clock::time_point now) {
  expect_main_thread();
  if (how == PageEnd::EndedByProgram) return PageRestart::Leave;
  // Once given up, the message stays: a page that came back now would only
  // end again.
  if (given_up_) return PageRestart::GiveUp;
  while (!ends_.empty() && now - ends_.front() >= kSpan) ends_.pop_front();
  ends_.push_back(now);
  if (static_cast<int>(ends_.size()) < kEndsToGiveUp) return PageRestart::Reload;
  given_up_ = true;
  return PageRestart::GiveUp;
}

}  // namespace shell
