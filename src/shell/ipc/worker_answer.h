#pragma once
// Running a command's blocking part on a worker and settling its request.

#include <functional>

#include "shell/invocation.h"
#include "shell/runtime.h"

namespace shell {

// Any thread. Runs `work` on a worker of `runtime` and settles `resolve` with
// its answer. An exception out of `work` becomes an error answer: a worker
// must never take the process down or leave the page's call unsettled.
void answer_on_worker(Runtime& runtime, RequestSettler resolve, std::function<InvokeResponse()> work);

// The text of the exception being handled (for use inside a catch block).
std::string current_exception_text();

}  // namespace shell
