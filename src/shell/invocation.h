#pragma once
// What a page request is and what answers it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// Request headers, names in lower case.
using Headers = std::map<std::string, std::string>;

// A request body: the argument record as JSON, or raw bytes.
using InvokeBody = std::variant<Json, Bytes>;

// One admitted command of the page, as a service receives it.
struct Invocation {
  std::string command;  // the whole name as sent, e.g. "plugin:fs|read_dir"
  std::string service;  // "fs"
  std::string action;   // "read_dir"
  InvokeBody body;
  Headers headers;
  std::string window_label;
  std::string webview_label;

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
