#include "platform/gtk/web_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/ipc/wire.h"
#include "shell/page/gpu_compositing.h"
#include "shell/text/error_text.h"

namespace shell::gtk {
namespace {

// Accelerated compositing puts every layer, canvas and decoded photo into GL
// textures. Where GL is Mesa's software renderer (no GPU, as under Xvfb) that
// keeps a second copy of each drawn photo and spends most of the page's CPU
// in the renderer's threads; this page is one still picture and a frame, which
// the engine's CPU painter draws at once: the web process's peak memory and
// the time to the first photo both drop (tests/bench/RESULTS.md, batch).
// WebGL, which the face detector uses, keeps working.
void paint_without_gpu_compositing(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// What decides GPU compositing: a DRM render node this process can open, and
// Mesa's switches for its software renderers.
GlFacts probe_gl() {
  GlFacts facts;
  if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
    while (const char* name = g_dir_read_name(dri)) {
      if (!g_str_has_prefix(name, "renderD")) continue;
      const std::string path = std::string("/dev/dri/") + name;
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      close(fd);
      facts.render_node = true;
      break;
    }
    g_dir_close(dri);
  }
  if (const char* v = g_getenv("LIBGL_ALWAYS_SOFTWARE")) facts.libgl_always_software = v;
  if (const char* v = g_getenv("GALLIUM_DRIVER")) facts.gallium_driver = v;
  return facts;
}

bool is_own_address(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.starts_with(ipc::kOrigin) || u.starts_with(ipc::kEndpoint) || u == "about:blank" || u.starts_with("blob:") ||
         u.starts_with("data:");
}

// Navigations and new windows may only go to the page's own origin.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_own_address(webkit_uri_request_get_uri(request))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Blocks everything, then lets our own schemes (and in-page blob/data URLs)
// through again. The prefixes hold no character that a filter pattern
// treats specially.
std::string local_only_rules() {
  auto let_through = [](std::string_view prefix) {
    return ",\n  {\"trigger\": {\"url-filter\": \"^" + std::string(prefix) +
           "\"}, \"action\": {\"type\": \"ignore-previous-rules\"}}";
  };
  return "[\n  {\"trigger\": {\"url-filter\": \".*\"}, \"action\": {\"type\": \"block\"}}" +
         let_through(std::string(ipc::kOrigin) + "/") + let_through(ipc::kEndpoint) + let_through("blob:") +
         let_through("data:") + "\n]";
}

struct FilterJob {
  WebKitWebView* view;
  WebKitUserContentFilterStore* store;
  std::function<void(std::optional<std::string>)> done;
};

void on_filter_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  std::optional<std::string> failure;
  if (filter) {
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(job->view), filter);
    webkit_user_content_filter_unref(filter);
  } else {
    failure = glib_error_text(error);
    g_clear_error(&error);
  }
  g_object_unref(job->store);
  job->done(std::move(failure));
  g_object_unref(job->view);
}

}  // namespace

WebKitWebContext* create_web_context(const std::string& profile_dir) {
  const std::string data = profile_dir + "/data";
  const std::string cache = profile_dir + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitWebView* create_web_view(WebKitWebContext* context, const WebViewOptions& options) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(options.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  static const bool gpu_compositing = use_gpu_compositing(probe_gl());
  if (!gpu_compositing) paint_without_gpu_compositing(settings);

  const config::WindowConfig defaults;
  const config::WindowConfig& definition = options.definition ? *options.definition : defaults;
  if (definition.user_agent) webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  if (definition.devtools) webkit_settings_set_enable_developer_extras(settings, *definition.devtools);
  if (definition.javascript_disabled) webkit_settings_set_enable_javascript(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            options.controlled_by_automation ? TRUE : FALSE, "is-ephemeral",
                                            definition.incognito ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (definition.background_color || definition.transparent) {
    const auto c = definition.background_color.value_or(config::Color{0, 0, 0, 0});
    GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, definition.transparent ? 0.0 : c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  return view;
}

void install_local_only_filter(WebKitWebView* view, const std::string& store_dir,
                               std::function<void(std::optional<std::string>)> done) {
  auto* job = new FilterJob{WEBKIT_WEB_VIEW(g_object_ref(view)),
                            webkit_user_content_filter_store_new(store_dir.c_str()), std::move(done)};
  static const std::string kLocalOnlyRules = local_only_rules();
  GBytes* rules = g_bytes_new_static(kLocalOnlyRules.data(), kLocalOnlyRules.size());
  webkit_user_content_filter_store_save(job->store, "local-only", rules, nullptr, on_filter_saved, job);
  g_bytes_unref(rules);
}

void show_refusal(WebKitWebView* view, const std::string& heading, const std::string& text) {
  // The message is all the view shows: no bridge, no page of ours.
  webkit_user_content_manager_remove_all_scripts(webkit_web_view_get_user_content_manager(view));
  gchar* h = g_markup_escape_text(heading.c_str(), -1);
  gchar* t = g_markup_escape_text(text.c_str(), -1);
  std::string html = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + h +
                     "</title></head><body style=\"font: 15px sans-serif; margin: 3em; max-width: 40em\"><h1>" + h +
                     "</h1><p>" + t + "</p></body></html>";
  g_free(h);
  g_free(t);
  webkit_web_view_load_html(view, html.c_str(), "about:blank");
}

}  // namespace shell::gtk
