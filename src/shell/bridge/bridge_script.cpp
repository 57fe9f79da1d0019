/*
 * Builds the page's bridge script by copying a fixed JavaScript template and filling each @NAME@
 * marker with a JSON-quoted string: the invoke key passed in, plus the endpoint and header names
 * from the ipc wire constants. In the page, each invoke becomes a POST to the endpoint with the
 * command name URL-encoded. The request carries two random callback ids and the key, and the
 * promise settles from the response's status header. event_dispatch_script emits one call into the
 * __dispatchEvent that the bridge installs, so it does nothing on a page where the bridge has not
 * run.
 */
#include "shell/bridge/bridge_script.h"

#include <nlohmann/json.hpp>

#include "shell/ipc/wire.h"

namespace shell {
namespace {

// Kept in one piece so it reads as the script the page gets. Bodies always go
// out as ArrayBuffer views or text: the engine cannot hand a Blob body to us.
constexpr std::string_view kBridge = R"JS((() => {
  const invokeKey = @KEY@;
  const endpoint = @ENDPOINT@;
  const callbacks = new Map();
  const listeners = new Map();

  const randomId = () => crypto.getRandomValues(new Uint32Array(1))[0];
  const isBytes = (p) => p instanceof ArrayBuffer || ArrayBuffer.isView(p) || Array.isArray(p);

  // Two one-shot callbacks settle each call; whichever runs first removes both.
  function register(resolve, reject) {
    const ok = randomId();
    const err = randomId();
    const settle = (fn) => (value) => {
      callbacks.delete(ok);
      callbacks.delete(err);
      fn(value);
    };
    callbacks.set(ok, settle(resolve));
    callbacks.set(err, settle(reject));
    return [ok, err];
  }

  function invoke(command, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      const [ok, err] = register(resolve, reject);
      let body;
      let type;
      if (isBytes(args)) {
        body = Array.isArray(args) ? new Uint8Array(args) : args;
        type = "application/octet-stream";
      } else {
        body = JSON.stringify(args);
        type = "application/json";
      }
      const headers = new Headers(options.headers || {});
      headers.set("Content-Type", type);
      headers.set(@H_CALLBACK@, String(ok));
      headers.set(@H_ERROR@, String(err));
      headers.set(@H_KEY@, invokeKey);
      fetch(endpoint + encodeURIComponent(command), { method: "POST", body, headers })
        .then(async (response) => {
          const status = response.headers.get(@H_STATUS@);
          if (status !== "ok" && status !== "error") return; // dropped by the shell
          const contentType = response.headers.get("Content-Type") || "";
          let value;
          if (contentType.startsWith("application/json")) value = await response.json();
          else if (contentType.startsWith("text/plain")) value = await response.text();
          else value = await response.arrayBuffer();
          callbacks.get(status === "ok" ? ok : err)?.(value);
        })
        .catch((e) => callbacks.get(err)?.(String(e)));
    });
  }

  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event)?.delete(handler);
  }

  function dispatchEvent(event, payload) {
    for (const handler of listeners.get(event) || []) {
      try {
        handler({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, "__shell", {
    value: Object.freeze({ invoke, listen, __dispatchEvent: dispatchEvent }),
    writable: false,
    configurable: false,
  });
})();
)JS";

// Replaces every occurrence of marker, left to right. The next search starts at pos +
// value.size(), past the text just inserted, so a value that itself contains the marker is not
// rewritten again. For example, "a@KEY@b" with value "\"k\"" replaces at 1 and resumes searching
// at 4.
void replace_all(std::string& text, std::string_view marker, const std::string& value) {
  for (auto pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos + value.size()))
    text.replace(pos, marker.size(), value);
}

}  // namespace

// Each marker sits where the template expects a JavaScript expression, for example const invokeKey
// = @KEY@;. json(...).dump() turns each value into a double-quoted, escaped string literal, so
// quotes or backslashes in the key stay inside the literal. These calls use the default dump,
// which throws on invalid UTF-8.
std::string bridge_script(std::string_view invoke_key) {
  using nlohmann::json;
  // A mutable copy is needed because kBridge views constant data and replace_all edits in place.
  std::string script(kBridge);
  replace_all(script, "@KEY@", json(std::string(invoke_key)).dump());
  replace_all(script, "@ENDPOINT@", json(std::string(ipc::kEndpoint)).dump());
  replace_all(script, "@H_CALLBACK@", json(std::string(ipc::kCallbackHeader)).dump());
  replace_all(script, "@H_ERROR@", json(std::string(ipc::kErrorHeader)).dump());
  replace_all(script, "@H_KEY@", json(std::string(ipc::kInvokeKeyHeader)).dump());
  replace_all(script, "@H_STATUS@", json(std::string(ipc::kStatusHeader)).dump());
  return script;
}

std::string event_dispatch_script(std::string_view event, const std::string& payload_json) {
  // Gives no indentation and no ASCII escaping. With error_handler_t::replace, invalid UTF-8 in
  // the event name becomes U+FFFD instead of throwing.
  const std::string name =
      nlohmann::json(std::string(event)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // payload_json is spliced in unchanged, so the caller must pass a complete JSON value. The
  // window.__shell guard turns the call into a no-op where the bridge is absent.
  return "window.__shell && window.__shell.__dispatchEvent(" + name + ", " + payload_json + ");";
}

}  // namespace shell
