/*
 * Runs a command's blocking work on a worker and turns any exception into an error answer, using
 * the text of the exception being handled.
 */
#include "shell/ipc/worker_answer.h"

#include <exception>

namespace shell {

std::string current_exception_text() {
  try {
    // Rethrows the current exception so that its type can be told; outside a catch block, `throw;`
    // calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void answer_on_worker(Runtime& runtime, RequestSettler resolve, std::function<InvokeResponse()> work) {
  runtime.spawn_blocking([resolve = std::move(resolve), work = std::move(work)]() mutable {
    InvokeResponse answer;
    try {
      answer = work();
    } catch (...) {
      answer = InvokeResponse::error("the command failed: " + current_exception_text());
    }
    // Settles on the worker thread; the settler hands the answer on to the main thread.
    resolve(std::move(answer));
  });
}

}  // namespace shell
