#include "shell/ipc/body_reader.h"

#include <glib.h>

#include <new>

#include "shell/text/ascii.h"
#include "shell/thread_role.h"

namespace shell {
namespace {

bool carries_key(const IpcRequest& request, std::string_view invoke_key) {
  auto it = request.headers.find(ascii_lower(ipc::kInvokeKeyHeader));
  return it != request.headers.end() && it->second == invoke_key;
}

struct BodyRead {
  IpcRequest request;
  std::unique_ptr<BodySource> source;
  std::function<void(IpcRequest)> dispatch;
  std::function<void(IpcResponse)> refuse;
  BodyLimits limits;
};

void refuse_with(BodyRead& read, std::string text) {
  read.refuse(to_ipc_response(InvokeResponse::error(std::move(text))));
}

// Main thread. The state travels with the read in flight; whoever runs last
// releases it.
void read_next(std::shared_ptr<BodyRead> read) {
  BodySource& source = *read->source;
  const std::size_t max = read->limits.chunk;
  source.read(max, [read = std::move(read)](BodySource::Chunk chunk) mutable {
    if (auto* failure = std::get_if<std::string>(&chunk))
      return refuse_with(*read, "failed to read the request body: " + *failure);
    auto bytes = std::get<std::span<const std::uint8_t>>(chunk);
    if (bytes.empty()) {
      read->source.reset();
      return read->dispatch(std::move(read->request));
    }
    Bytes& body = read->request.body;
    const BodyLimits& limits = read->limits;
    if (bytes.size() > limits.max_body - body.size()) return refuse_with(*read, "request body too large");
    if (body.size() + bytes.size() > limits.large_body && body.capacity() < limits.max_body) {
      try {
        body.reserve(limits.max_body);
      } catch (const std::bad_alloc&) {
        // No room that large (strict overcommit): the body grows step by step.
      }
    }
    body.insert(body.end(), bytes.begin(), bytes.end());
    read_next(std::move(read));
  });
}

}  // namespace

void read_request_body(IpcRequest request, std::optional<std::uint64_t> declared_length,
                       std::unique_ptr<BodySource> source, std::string_view invoke_key,
                       std::function<void(IpcRequest)> dispatch, std::function<void(IpcResponse)> refuse,
                       BodyLimits limits) {
  expect_main_thread();
  if (!source || !carries_key(request, invoke_key)) return dispatch(std::move(request));
  if (declared_length && *declared_length > limits.max_body)
    return refuse(to_ipc_response(InvokeResponse::error("request body too large")));
  // Room for the stated length up front: a large body is not moved again
  // while it grows. A stated length that lies only costs the regrowth.
  if (declared_length) request.body.reserve(static_cast<std::size_t>(*declared_length));
  auto read = std::make_shared<BodyRead>(
      BodyRead{std::move(request), std::move(source), std::move(dispatch), std::move(refuse), limits});
  read_next(std::move(read));
}

}  // namespace shell
