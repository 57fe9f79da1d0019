#include "shell/ipc/dispatcher.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

#include "shell/app/service_host.h"
#include "shell/ipc/percent_decoding.h"
#include "shell/ipc/wire.h"
#include "shell/ipc/worker_answer.h"
#include "shell/services/args.h"
#include "shell/text/ascii.h"
#include "shell/text/json_input.h"
#include "shell/text/utf8.h"

namespace shell {
namespace {

std::string lower(std::string_view s) { return ascii_lower(s); }

const std::string* header(const Headers& headers, std::string_view name) {
  auto it = headers.find(lower(name));
  return it == headers.end() ? nullptr : &it->second;
}

// The command is the endpoint path, percent-decoded.
std::optional<std::string> command_from_url(std::string_view url) {
  if (!url.starts_with(ipc::kEndpoint)) return std::nullopt;
  std::string path(url.substr(ipc::kEndpoint.size()));
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  std::string command = percent_decode(path);
  if (!is_valid_utf8(command)) return std::nullopt;
  return command;
}

// Takes the body over: a raw body is moved, never copied.
Result<InvokeBody> parse_body(IpcRequest& request, const std::string& action) {
  const std::string* type = header(request.headers, "content-type");
  if (type && lower(*type).starts_with("application/json")) {
    auto parsed =
        parse_json_input(std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()));
    if (auto* failure = std::get_if<JsonInputError>(&parsed)) {
      if (!failure->too_deep) return error("invalid JSON body");
      if (failure->member.empty()) return error("invalid JSON body: " + too_deep_reason());
      return error(services::invalid_args_message(failure->member, action, too_deep_reason()));
    }
    return InvokeBody{std::move(std::get<Json>(parsed))};
  }
  if (request.body.empty() && !type) return InvokeBody{Json::object()};
  return InvokeBody{std::move(request.body)};
}

}  // namespace

Dispatcher::Dispatcher(const acl::RuntimeAuthority& authority, const ServiceList& services, std::string invoke_key)
    : authority_(authority), services_(services), invoke_key_(std::move(invoke_key)) {}

bool Dispatcher::is_local_page(std::string_view origin) {
  GUri* uri = g_uri_parse(std::string(origin).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (scheme != ipc::kAppScheme) return false;
  // The page's own origin, or a host naming one of our registered schemes.
  return host == ipc::kHost || host == ipc::kAppScheme || host == ipc::kIpcScheme;
}

void Dispatcher::handle(ServiceHost& app, IpcRequest request, std::function<void(IpcResponse)> respond) const {
  auto fail = [&](std::string text) { respond(to_ipc_response(InvokeResponse::error(std::move(text)))); };

  const std::string* key = header(request.headers, ipc::kInvokeKeyHeader);
  if (!key || *key != invoke_key_) {
    std::fprintf(stderr, "request dropped: its invoke key does not match this run's key\n");
    IpcResponse dropped;
    dropped.status = 403;
    dropped.dropped = true;
    respond(std::move(dropped));
    return;
  }

  auto command = command_from_url(request.url);
  if (!command) return fail("invalid command name");

  // Judged by the frame that sent it, not by the window's address: a frame of
  // another origin inside our page (a data: frame is "null") is remote. A
  // request without an origin is remote too.
  const std::string* sender = header(request.headers, "origin");
  const std::string origin_text = sender ? *sender : std::string();
  const bool local = is_local_page(origin_text);
  const bool is_plugin = command->starts_with("plugin:");
  const bool tested = is_plugin ? *command != kChannelFetchCommand : (!local || authority_.app_command_check());
  if (tested) {
    acl::Origin origin{local ? acl::Origin::Local : acl::Origin::Remote, origin_text};
    if (!authority_.resolve_access(*command, request.window_label, request.webview_label, origin))
      return fail(acl::not_allowed_message(*command));
  }
  if (!is_plugin) return fail("Command " + *command + " not found");  // the program has no commands of its own

  std::string rest = command->substr(std::string_view("plugin:").size());
  auto bar = rest.find('|');
  Target target;
  target.command = std::move(*command);
  target.service_name = rest.substr(0, bar);
  target.action = bar == std::string::npos ? std::string() : rest.substr(bar + 1);

  target.service = services_.find(target.service_name);
  if (!target.service) return fail("plugin " + target.service_name + " not found");

  if (!parses_on_worker(request)) {
    auto body = parse_body(request, target.action);
    return invoke(app, std::move(target), std::move(request), std::move(body), false, std::move(respond));
  }

  // A large argument record takes long to parse (seconds for tens of
  // megabytes): on a worker, so that neither the window nor the requests
  // beside it wait for it. The service still gets it on the main thread.
  Runtime& runtime = app.runtime();
  auto pending =
      std::make_shared<PendingParse>(PendingParse{std::move(target), std::move(request), std::move(respond)});
  runtime.spawn_blocking([this, &app, &runtime, pending] {
    auto body = std::make_shared<Result<InvokeBody>>(error(""));
    try {
      *body = parse_body(pending->request, pending->target.action);
    } catch (...) {
      *body = error("command " + pending->target.command + " failed: " + current_exception_text());
    }
    Bytes().swap(pending->request.body);  // the text goes here, not on the main thread
    runtime.post_to_main([this, &app, pending, body] {
      invoke(app, std::move(pending->target), std::move(pending->request), std::move(*body), true,
             std::move(pending->respond));
    });
  });
}

bool Dispatcher::parses_on_worker(const IpcRequest& request) {
  const std::string* type = header(request.headers, "content-type");
  return type && lower(*type).starts_with("application/json") && request.body.size() > kInlineParseLimit;
}

void Dispatcher::invoke(ServiceHost& app, Target target, IpcRequest request, Result<InvokeBody> body,
                        bool parsed_on_worker, std::function<void(IpcResponse)> respond) const {
  if (!body) return respond(to_ipc_response(InvokeResponse::error(body.error().message)));

  Invocation invocation;
  invocation.command = target.command;
  invocation.service = target.service_name;
  invocation.action = target.action;
  invocation.body = std::move(*body);
  invocation.headers = std::move(request.headers);
  invocation.window_label = request.window_label;
  invocation.webview_label = request.webview_label;
  if (parsed_on_worker) invocation.body_release = ReleaseOnWorker(app.runtime());

  // The service may settle from a worker: hand the answer back to the main thread.
  Runtime& runtime = app.runtime();
  auto shared_respond = std::make_shared<std::function<void(IpcResponse)>>(std::move(respond));
  auto settled = std::make_shared<std::atomic<bool>>(false);
  RequestSettler resolve = [&runtime, shared_respond, settled](InvokeResponse answer) {
    if (settled->exchange(true)) return;  // a command settles once; a late second answer is dropped
    auto response = std::make_shared<IpcResponse>(to_ipc_response(std::move(answer)));
    if (runtime.on_main_thread()) {
      (*shared_respond)(std::move(*response));
    } else {
      runtime.post_to_main([shared_respond, response] { (*shared_respond)(std::move(*response)); });
    }
  };
  // A command that throws must not take the process down: its request fails.
  try {
    if (!target.service->invoke(app, std::move(invocation), resolve))
      resolve(InvokeResponse::error("Command " + target.action + " not found"));
  } catch (...) {
    resolve(InvokeResponse::error("command " + target.command + " failed: " + current_exception_text()));
  }
}

namespace {

void write_body(IpcResponse& out, InvokeResponse&& answer) {
  out.headers[lower(ipc::kStatusHeader)] = answer.ok ? "ok" : "error";
  std::visit(
      [&](auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, Json>) {
          std::string text = body.dump();  // strict: throws on text that is not UTF-8
          out.body.assign(text.begin(), text.end());
          out.headers["content-type"] = "application/json";
        } else if constexpr (std::is_same_v<T, JsonText>) {
          out.body.assign(body.text.begin(), body.text.end());
          out.headers["content-type"] = "application/json";
        } else if constexpr (std::is_same_v<T, Bytes>) {
          out.body = std::move(body);
          out.headers["content-type"] = "application/octet-stream";
        } else {
          out.body.assign(body.begin(), body.end());
          out.headers["content-type"] = "text/plain";
        }
      },
      answer.body);
}

}  // namespace

IpcResponse to_ipc_response(InvokeResponse answer) {
  IpcResponse out;
  try {
    write_body(out, std::move(answer));
  } catch (...) {
    // An answer that cannot be written out (a JSON text that is not UTF-8)
    // becomes an error answer instead of ending the process.
    out = IpcResponse{};
    write_body(out, InvokeResponse::error("the answer could not be written: " + current_exception_text()));
  }
  return out;
}

}  // namespace shell
