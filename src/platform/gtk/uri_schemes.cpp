/*
 * Serves the web context's two custom URI schemes. App requests are answered from a worker: the
 * asset is produced there and the answer is posted back to the main thread, where finish builds
 * the response. Ipc requests collect their headers and read their body asynchronously through
 * StreamBodySource, then go to the app's handler, whose answer gains CORS headers. Each handler
 * takes a reference on the request that finish drops, which keeps the request alive across the
 * asynchronous hop.
 */
#include "platform/gtk/uri_schemes.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "shell/app/app_core.h"
#include "shell/ipc/body_reader.h"
#include "shell/ipc/wire.h"
#include "shell/text/error_text.h"

namespace shell::gtk {
namespace {

GInputStream* stream_over(Bytes&& bytes) {
  // The bytes move to the heap and the GBytes frees them in its free func, so the stream reads
  // them in place without a copy.
  auto* owned = new Bytes(std::move(bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  g_bytes_unref(gbytes);
  return stream;
}

// Main thread. Finishes `request` and drops our reference to it.
void finish(WebKitURISchemeRequest* request, int status,
            const std::vector<std::pair<std::string, std::string>>& headers, Bytes&& body) {
  // Taken before the body is moved into the stream.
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
  // Balances the g_object_ref taken in on_app_request or on_ipc_request.
  g_object_unref(request);
}

// --- the page's own origin -------------------------------------------------

struct AssetServing {
  AppCore& app;
  WorkerPool& workers;
};

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& serving = *static_cast<AssetServing*>(data);
  AppCore& app = serving.app;
  g_object_ref(request);
  std::string url = webkit_uri_scheme_request_get_uri(request);
  // Decompressing an asset is blocking work: do it on a worker, one that no
  // file request shares.
  serving.workers.push([&app, request, url = std::move(url)] {
    // The shared pointer lets the posted task move the body out instead of copying it.
    auto answer = std::make_shared<assets::AssetResponse>(app.serve_asset(url));
    app.runtime().post_to_main(
        [request, answer] { finish(request, answer->status, answer->headers, std::move(answer->body)); });
  });
}

// --- the request endpoint ---------------------------------------------------

// The web view's body stream, read asynchronously on the main loop.
class StreamBodySource final : public BodySource {
 public:
  explicit StreamBodySource(GInputStream* stream) : stream_(stream) {}  // takes the reference
  ~StreamBodySource() override { g_object_unref(stream_); }

  void read(std::size_t max, std::function<void(Chunk)> done) override {
    // The pending read keeps its own reference: `done` may destroy this source.
    auto* pending = new Pending{std::move(done)};
    g_input_stream_read_bytes_async(stream_, max, G_PRIORITY_DEFAULT, nullptr, on_read, pending);
  }

 private:
  struct Pending {
    std::function<void(Chunk)> done;
  };

  // A null chunk is an error, whose text goes to `done` in place of data; a zero-length chunk,
  // which GIO returns at the end of the stream, is passed on as an empty span.
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
      std::string text = glib_error_text(error);
      g_clear_error(&error);
      return pending->done(std::move(text));
    }
    gsize size = 0;
    auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    // The span points into `chunk`, so `done` must copy what it keeps before the unref.
    pending->done(std::span<const std::uint8_t>(bytes, size));
    g_bytes_unref(chunk);
  }

  GInputStream* stream_;
};

// Copies the handler's headers and adds two more, so the page's origin may read the answer and its
// status header.
std::vector<std::pair<std::string, std::string>> cors_headers(const Headers& headers) {
  std::vector<std::pair<std::string, std::string>> out(headers.begin(), headers.end());
  out.emplace_back("Access-Control-Allow-Origin", std::string(ipc::kOrigin));
  out.emplace_back("Access-Control-Expose-Headers", std::string(ipc::kStatusHeader));
  return out;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  AppCore& app = *static_cast<AppCore*>(data);
  g_object_ref(request);
  IpcRequest ipc;
  ipc.url = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  ipc.method = method ? method : "GET";
  // Every request is attributed to the main window and its view.
  ipc.window_label = "main";
  ipc.webview_label = "main";

  std::optional<std::uint64_t> declared;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          // Lowercased names let lookups ignore the case the page used; a repeated name keeps its
          // last value.
          gchar* lower = g_ascii_strdown(name, -1);
          (*static_cast<Headers*>(out))[lower] = value;
          g_free(lower);
        },
        &ipc.headers);
    // Only a Content-Length encoding gives a declared size; a chunked body or one with no length
    // leaves `declared` empty.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      declared = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  }

  // Only POST carries a body.
  std::unique_ptr<BodySource> body;
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request))
    body = std::make_unique<StreamBodySource>(stream);

  // Serves both outcomes, the handler's reply and a failed body read, so either way the request
  // ends in finish.
  auto answer = [request](IpcResponse response) {
    finish(request, response.status, cors_headers(response.headers), std::move(response.body));
  };
  read_request_body(
      std::move(ipc), declared, std::move(body), app.invoke_key(),
      [&app, answer](IpcRequest complete) { app.handle_ipc(std::move(complete), answer); }, answer);
}

}  // namespace

void register_uri_schemes(WebKitWebContext* context, AppCore& app, WorkerPool& asset_workers) {
  webkit_web_context_register_uri_scheme(context, std::string(ipc::kAppScheme).c_str(), on_app_request,
                                         new AssetServing{app, asset_workers},
                                         [](gpointer p) { delete static_cast<AssetServing*>(p); });
  // No destroy notify: the AppCore is borrowed, unlike the AssetServing box above, which the
  // context frees.
  webkit_web_context_register_uri_scheme(context, std::string(ipc::kIpcScheme).c_str(), on_ipc_request, &app, nullptr);
}

}  // namespace shell::gtk
