#pragma once
// What a page request is and what answers it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/runtime.h"

namespace shell {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// Request headers, names in lower case.
using Headers = std::map<std::string, std::string>;

// A request body: the argument record as JSON, or raw bytes.
using InvokeBody = std::variant<Json, Bytes>;

// Where a large argument record is freed. Freeing one takes about as long
// as parsing it (a large list's elements one by one), so a record parsed on
// a worker is freed on one too, not on the thread that drops it. Moves take
// the duty along; a copy has none.
class ReleaseOnWorker {
 public:
  ReleaseOnWorker() = default;
  explicit ReleaseOnWorker(Runtime& runtime) : runtime_(&runtime) {}
  ReleaseOnWorker(const ReleaseOnWorker&) {}
  ReleaseOnWorker& operator=(const ReleaseOnWorker&) {
    runtime_ = nullptr;
    return *this;
  }
  ReleaseOnWorker(ReleaseOnWorker&& other) noexcept : runtime_(std::exchange(other.runtime_, nullptr)) {}
  ReleaseOnWorker& operator=(ReleaseOnWorker&& other) noexcept {
    runtime_ = std::exchange(other.runtime_, nullptr);
    return *this;
  }

  // Any thread. Hands `record` to a worker when this holds the duty.
  void release(Json& record) const;

 private:
  Runtime* runtime_ = nullptr;
};

// One admitted command of the page, as a service receives it.
struct Invocation {
  std::string command;  // the whole name as sent, e.g. "plugin:fs|read_dir"
  std::string service;  // "fs"
  std::string action;   // "read_dir"
  InvokeBody body;
  Headers headers;
  std::string window_label;
  std::string webview_label;
  ReleaseOnWorker body_release;  // set by the shell for a record it parsed on a worker

  Invocation() = default;
  Invocation(const Invocation&) = default;
  Invocation(Invocation&&) = default;
  Invocation& operator=(const Invocation&) = default;
  Invocation& operator=(Invocation&&) = default;
  ~Invocation() {
    if (auto* record = std::get_if<Json>(&body)) body_release.release(*record);
  }

  const Json* args() const { return std::get_if<Json>(&body); }
  const Bytes* raw() const { return std::get_if<Bytes>(&body); }
};

// JSON already written out, for answers whose member order matters (Json
// itself keeps object members sorted by key).
struct JsonText {
  std::string text;
};

// The answer: a JSON value, raw bytes or (for errors) a text.
struct InvokeResponse {
  bool ok = true;
  std::variant<Json, Bytes, std::string, JsonText> body;

  static InvokeResponse json(Json value) { return {true, std::move(value)}; }
  static InvokeResponse json_text(std::string text) { return {true, JsonText{std::move(text)}}; }
  static InvokeResponse bytes(Bytes value) { return {true, std::move(value)}; }
  static InvokeResponse error(std::string text) { return {false, std::move(text)}; }
};

// Settles one request. Call exactly once, from any thread: the shell hands
// the answer to the main thread before the web view sees it.
using RequestSettler = std::function<void(InvokeResponse)>;

}  // namespace shell
