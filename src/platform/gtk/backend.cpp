#include "platform/gtk/backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/gtk/automation.h"
#include "platform/gtk/uri_schemes.h"
#include "platform/gtk/web_process_environment.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/window.h"
#include "shell/ipc/wire.h"

namespace shell::gtk {
Result<std::unique_ptr<Backend>> Backend::build(Builder builder, Context context) {
  std::unique_ptr<Backend> self(new Backend());
  prepare_web_process_environment();

  // Event loop and window system, on this (the main) thread.
  if (!gtk_init_check(nullptr, nullptr)) return error("failed to initialise GTK: cannot open the display");

  auto dirs = make_xdg_base_dirs(context.config.identifier);
  Backend* raw = self.get();
  auto app = AppCore::build(std::move(context), std::move(builder), self->runtime_, self->picker_, std::move(dirs),
                        [raw](std::string script) {
                          if (raw->main_view_)
                            webkit_web_view_evaluate_javascript(raw->main_view_, script.c_str(), -1, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr);
                        });
  if (!app) return app.error();
  self->app_ = std::move(*app);
  return self;
}

Backend::~Backend() {
  if (web_context_) g_object_unref(web_context_);
}

Result<void> Backend::create_windows() {
  const auto& config = app_->context().config;
  auto profile = app_->base_dirs().resolve(BaseDirectory::AppLocalData);
  if (!profile) return error("no folder for the web view's profile");
  const std::string profile_dir = *profile + "/webview";

  web_context_ = create_web_context(profile_dir);
  register_uri_schemes(web_context_, *app_, asset_workers_);
  const bool automation = started_by_webdriver();

  std::map<std::string, GtkWindow*, std::less<>> windows;  // by label, for `parent`
  for (const auto& definition : config.windows) {
    if (!definition.create) continue;
    GtkWindow* parent = nullptr;
    if (definition.parent)
      if (auto it = windows.find(*definition.parent); it != windows.end()) parent = it->second;
    GtkWindow* window = create_window(definition, app_->context().default_window_icon, parent);
    windows[definition.label] = window;
    WebKitWebView* view = create_web_view(web_context_, {profile_dir, app_->bridge_script(), automation, &definition});
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The driver may close the view; the window goes with it.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    if (definition.label == "main") {
      main_window_ = window;
      main_view_ = view;
      picker_.set_parent(window);
      // Nothing may reach the view once it is gone: an event delivered later
      // in the same loop turn finds no view.
      g_signal_connect_swapped(view, "destroy", G_CALLBACK(+[](Backend* self) {
                                 self->main_view_ = nullptr;
                                 self->picker_.set_parent(nullptr);
                               }),
                               this);
      g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](Backend* self) {
                                 self->main_window_ = nullptr;
                                 gtk_main_quit();
                               }),
                               this);
      if (automation) allow_automation(web_context_, view);
    }
    show_window(window, definition);

    // The page loads only once the rule that keeps it off the network is in
    // place; without the rule it does not load at all.
    std::string address = definition.url.address(ipc::kOrigin);
    const std::string filter_dir = profile_dir + "/filters";
    const std::string name = config.product_name.value_or(definition.title);
    install_local_only_filter(view, filter_dir, [view, address, filter_dir, name](std::optional<std::string> failure) {
      if (!failure) return webkit_web_view_load_uri(view, address.c_str());
      const std::string text = "The rule that keeps the page off the network could not be saved in " + filter_dir +
                               " (" + *failure + "). Make sure that folder can be written to and the disk is not " +
                               "full, then start " + name + " again.";
      std::fprintf(stderr, "the page is not loaded: %s\n", text.c_str());
      show_refusal(view, name + " cannot open its page", text);
    });
  }
  if (!main_window_) return error("the configuration has no window \"main\"");
  return {};
}

void Backend::on_ready() {
  Result<void> result = create_windows();
  if (result) result = app_->run_setup();
  if (!result) {
    std::fprintf(stderr, "Failed to setup app: %s\n", result.error().message.c_str());
    std::exit(101);
  }
}

int Backend::run() {
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) {
        static_cast<Backend*>(self)->on_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // A polite termination ends the loop like closing the window, so the
  // services still write what they hold (the settings store).
  auto quit = [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, nullptr);
  g_unix_signal_add(SIGINT, quit, nullptr);
  gtk_main();
  // The window is gone, but a write or a store save may still run on a
  // worker: let it finish (a dead mount gets a bound), then write the stores.
  if (!runtime_.drain(kExitDrainLimit))
    std::fprintf(stderr, "exiting with file work still running after %lld s\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kExitDrainLimit).count()));
  app_->shutdown();
  return 0;
}

}  // namespace shell::gtk
