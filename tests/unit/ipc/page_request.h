#pragma once
// A request as the page sends it: a POST to the request endpoint from the
// page's own origin, by the web view of the window "main". Tests and
// benchmarks change what their case is about on top of it.

#include <glib.h>

#include <string>
#include <string_view>

#include "shell/ipc/endpoint_request.h"
#include "shell/ipc/wire.h"

namespace shell::testing {

// `command` percent-encoded, as the endpoint's path carries it.
inline std::string encoded_command(const std::string& command) {
  gchar* escaped = g_uri_escape_string(command.c_str(), nullptr, FALSE);
  std::string encoded = escaped;
  g_free(escaped);
  return encoded;
}

// `path`: the command already percent-encoded ("plugin%3Afs%7Cread_dir").
inline IpcRequest page_request(std::string_view path, std::string_view body, std::string key,
                               std::string content_type = "application/json") {
  IpcRequest request;
  request.url = std::string(ipc::kEndpoint) + std::string(path);
  request.method = "POST";
  request.headers["content-type"] = std::move(content_type);
  request.headers["shell-invoke-key"] = std::move(key);
  request.headers["origin"] = "app://localhost";
  request.body.assign(body.begin(), body.end());
  request.window_label = "main";
  request.webview_label = "main";
  return request;
}

}  // namespace shell::testing
