/*
 * Frees a parsed argument record on a worker thread instead of on the thread that drops it.
 */
#include "shell/invocation.h"

namespace shell {

void ReleaseOnWorker::release(Json& record) const {
  // Without a runtime there is no duty, and a scalar or empty record is freed here.
  if (!runtime_ || !record.is_structured() || record.empty()) return;
  auto held = std::make_shared<Json>(std::move(record));
  runtime_->spawn_blocking([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace shell
