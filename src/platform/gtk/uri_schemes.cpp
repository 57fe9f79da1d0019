#include "platform/gtk/uri_schemes.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/ipc_protocol.h"

namespace shell::gtk {
namespace {

constexpr gsize kBodyChunk = 64 * 1024;

GInputStream* stream_over(Bytes&& bytes) {
  auto* owned = new Bytes(std::move(bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  g_bytes_unref(gbytes);
  return stream;
}

// Main thread. Finishes `request` and drops our reference to it.
void finish(WebKitURISchemeRequest* request, int status, const std::vector<std::pair<std::string, std::string>>& headers,
            Bytes&& body) {
  const gint64 length = static_cast<gint64>(body.size());
  GInputStream* stream = stream_over(std::move(body));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(request);
}

// --- the page's own origin -------------------------------------------------

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  g_object_ref(request);
  std::string url = webkit_uri_scheme_request_get_uri(request);
  // Decompressing an asset is blocking work: do it on a worker.
  app.runtime().spawn_blocking([&app, request, url = std::move(url)] {
    auto answer = std::make_shared<assets::AssetResponse>(app.serve_asset(url));
    app.runtime().post_to_main([request, answer] {
      finish(request, answer->status, answer->headers, std::move(answer->body));
    });
  });
}

// --- the request endpoint ---------------------------------------------------

struct IpcCall {
  App* app;
  WebKitURISchemeRequest* request;
  IpcRequest ipc;
  GInputStream* body = nullptr;  // owned

  ~IpcCall() {
    if (body) g_object_unref(body);
  }
};

std::vector<std::pair<std::string, std::string>> cors_headers(const Headers& headers) {
  std::vector<std::pair<std::string, std::string>> out(headers.begin(), headers.end());
  out.emplace_back("Access-Control-Allow-Origin", std::string(ipc::kOrigin));
  out.emplace_back("Access-Control-Expose-Headers", std::string(ipc::kStatusHeader));
  return out;
}

// Main thread: the body is complete; run the check and the command.
void dispatch(std::unique_ptr<IpcCall> call) {
  WebKitURISchemeRequest* request = call->request;
  call->app->handle_ipc(std::move(call->ipc), [request](IpcResponse response) {
    finish(request, response.status, cors_headers(response.headers), std::move(response.body));
  });
}

void refuse(std::unique_ptr<IpcCall> call, const std::string& text) {
  auto answer = to_ipc_response(InvokeResponse::error(text));
  finish(call->request, answer.status, cors_headers(answer.headers), std::move(answer.body));
}

// Main thread. Reads the body in bounded chunks, without blocking the loop.
void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<IpcCall> call(static_cast<IpcCall*>(data));
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!chunk) {
    std::string text = std::string("failed to read the request body: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return refuse(std::move(call), text);
  }
  gsize size = 0;
  auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
  if (size == 0) {
    g_bytes_unref(chunk);
    return dispatch(std::move(call));
  }
  if (call->ipc.body.size() + size > ipc::kMaxBodyBytes) {
    g_bytes_unref(chunk);
    return refuse(std::move(call), "request body too large");
  }
  call->ipc.body.insert(call->ipc.body.end(), bytes, bytes + size);
  g_bytes_unref(chunk);
  GInputStream* stream = call->body;
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, call.release());
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  g_object_ref(request);
  auto call = std::make_unique<IpcCall>();
  call->app = static_cast<App*>(data);
  call->request = request;
  call->ipc.url = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call->ipc.method = method ? method : "GET";
  call->ipc.window_label = "main";
  call->ipc.webview_label = "main";
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
    if (const char* page = webkit_web_view_get_uri(view)) call->ipc.page_url = page;

  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          gchar* lower = g_ascii_strdown(name, -1);
          (*static_cast<Headers*>(out))[lower] = value;
          g_free(lower);
        },
        &call->ipc.headers);
    goffset declared = soup_message_headers_get_content_length(headers);
    if (declared > 0 && static_cast<std::uint64_t>(declared) > ipc::kMaxBodyBytes)
      return refuse(std::move(call), "request body too large");
  }

  // Only POST carries a request; anything else is answered by the check.
  call->body = webkit_uri_scheme_request_get_http_body(request);
  if (!call->body) return dispatch(std::move(call));
  GInputStream* stream = call->body;
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, call.release());
}

}  // namespace

void register_uri_schemes(WebKitWebContext* context, App& app) {
  webkit_web_context_register_uri_scheme(context, std::string(ipc::kAppScheme).c_str(), on_app_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(ipc::kIpcScheme).c_str(), on_ipc_request, &app, nullptr);
}

}  // namespace shell::gtk
