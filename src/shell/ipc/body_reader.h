#pragma once
// The request endpoint's intake of a body: read in bounded chunks from the
// web view's stream, within the size limit, and only for a request that
// carries this run's invoke key.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "shell/ipc/endpoint_request.h"
#include "shell/ipc/wire.h"

namespace shell {

// Where a body comes from, one chunk at a time.
class BodySource {
 public:
  // The bytes read (valid only while `done` runs; empty at the end of the
  // body), or why the read failed.
  using Chunk = std::variant<std::span<const std::uint8_t>, std::string>;

  virtual ~BodySource() = default;

  // Main thread. Reads at most `max` bytes and calls `done` once, later, on
  // the main thread. The source may be destroyed from within `done`.
  virtual void read(std::size_t max, std::function<void(Chunk)> done) = 0;
};

struct BodyLimits {
  std::size_t chunk = 64 * 1024;
  std::size_t max_body = ipc::kMaxBodyBytes;
  // A body that grows past this is large: room for `max_body` is taken at
  // once, so that it is never moved again while it grows (the web view
  // states no length). That room is address space only; memory is used as
  // the bytes arrive.
  std::size_t large_body = 1024 * 1024;
};

// Main thread. Completes `request` with its body and hands it to `dispatch`,
// or answers a refusal through `refuse`:
// - a request without this run's invoke key goes to `dispatch` at once, its
//   body unread, so that the check drops it and it learns nothing (not even
//   whether its body was too large);
// - a declared length over the limit is refused before anything is read,
//   and so is a body that grows over it: "request body too large";
// - a read that fails: "failed to read the request body: " + the reason.
// `source` may be null (no body). `declared_length` is the Content-Length
// the request states, if any; it is a hint only.
void read_request_body(IpcRequest request, std::optional<std::uint64_t> declared_length,
                       std::unique_ptr<BodySource> source, std::string_view invoke_key,
                       std::function<void(IpcRequest)> dispatch, std::function<void(IpcResponse)> refuse,
                       BodyLimits limits = {});

}  // namespace shell
