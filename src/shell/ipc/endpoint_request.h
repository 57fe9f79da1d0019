#pragma once
// A request as it arrives at the request endpoint, and the raw answer.

#include <string>

#include "shell/invocation.h"

namespace shell {

struct IpcRequest {
  std::string url;     // "ipc://localhost/<percent-encoded command>"
  std::string method;  // "POST"
  Headers headers;     // names in lower case; "origin" names the sending frame's origin
  Bytes body;
  std::string window_label;
  std::string webview_label;
};

struct IpcResponse {
  int status = 200;
  Headers headers;
  Bytes body;
  bool dropped = false;  // no status header: the page's call never settles
};

// Turns a service's answer into the endpoint's response, taking its body
// over. Never throws: an answer that cannot be written out becomes an error
// answer saying so.
IpcResponse to_ipc_response(InvokeResponse answer);

}  // namespace shell
