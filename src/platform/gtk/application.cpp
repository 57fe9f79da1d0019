/*
 * Runs the GTK and WebKit side of the shell. build initialises GTK on the main thread, creates the
 * App with the shared runtime, the file picker and a callback that evaluates scripts in the main
 * view, then registers and sets up the services. run queues on_ready at high idle priority;
 * on_ready creates each configured window with its web view and runs the app's setup. The GTK loop
 * then runs until the main window is destroyed or SIGTERM or SIGINT arrive, and the app is shut
 * down afterwards.
 */
#include "platform/gtk/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/automation.h"
#include "platform/gtk/uri_schemes.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/window.h"
#include "shell/ipc_protocol.h"

namespace shell::gtk {
Result<std::unique_ptr<Application>> Application::build(Builder builder, Context context) {
  std::unique_ptr<Application> self(new Application());

  // Event loop and window system, on this (the main) thread.
  if (!gtk_init_check(nullptr, nullptr)) return error("failed to initialise GTK: cannot open the display");

  auto dirs = make_xdg_base_dirs(context.config.identifier);
  // The callback captures the raw pointer because self moves to the caller; it stays valid as long
  // as app_, which holds the callback, does.
  Application* raw = self.get();
  self->app_ = std::make_unique<App>(std::move(context), std::move(builder), self->runtime_, self->picker_,
                                     std::move(dirs), [raw](std::string script) {
                                       // Scripts sent before create_windows has set main_view_ are
                                       // dropped.
                                       if (raw->main_view_)
                                         webkit_web_view_evaluate_javascript(raw->main_view_, script.c_str(), -1,
                                                                             nullptr, nullptr, nullptr, nullptr,
                                                                             nullptr);
                                     });
  // Core services come before managed states and setup after both; on a failure the unique_ptr
  // frees the partly built Application.
  if (auto r = self->app_->register_core_services(); !r) return r.error();
  self->app_->register_managed_states();
  if (auto r = self->app_->setup_services(); !r) return r.error();
  return self;
}

// web_context_ stays null if create_windows never ran, so there is nothing to unreference then.
Application::~Application() {
  if (web_context_) g_object_unref(web_context_);
}

Result<void> Application::create_windows() {
  const auto& config = app_->context().config;
  // Resolved from the identifier-based base folders; without an app-local-data folder the call
  // fails before any window exists.
  auto profile = app_->base_dirs().resolve(BaseDirectory::AppLocalData);
  if (!profile) return error("no folder for the web view's profile");
  const std::string profile_dir = *profile + "/webview";

  web_context_ = create_web_context(profile_dir);
  register_uri_schemes(web_context_, *app_);
  const bool automation = started_by_webdriver();

  // Windows with create false are skipped; all created views share one web context, profile folder
  // and bridge script.
  for (const auto& definition : config.windows) {
    if (!definition.create) continue;
    GtkWindow* window = create_window(definition, app_->context().default_window_icon);
    WebKitWebView* view = create_web_view(web_context_, {profile_dir, app_->bridge_script(), automation});
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The driver may close the view; the window goes with it.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    // Only the window labelled "main" is remembered, parents the file picker, ends the loop when
    // destroyed and, under WebDriver, is opened to automation.
    if (definition.label == "main") {
      main_window_ = window;
      main_view_ = view;
      picker_.set_parent(window);
      g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
      if (automation) allow_automation(web_context_, view);
    }
    gtk_widget_show_all(GTK_WIDGET(window));
    if (definition.focus) gtk_window_present(window);

    // The page is loaded from the filter installer's callback rather than directly, and the filter
    // data lives in the profile's "filters" folder.
    std::string address = definition.url.address(ipc::kOrigin);
    install_local_only_filter(view, profile_dir + "/filters", [view, address] {
      webkit_web_view_load_uri(view, address.c_str());
    });
  }
  // A configuration without "main" fails only here, after the other windows were already created.
  if (!main_window_) return error("the configuration has no window \"main\"");
  return {};
}

void Application::on_ready() {
  // Setup runs only when window creation succeeded; either failure prints its message and exits
  // with status 101.
  Result<void> result = create_windows();
  if (result) result = app_->run_setup();
  if (!result) {
    std::fprintf(stderr, "Failed to setup app: %s\n", result.error().message.c_str());
    std::exit(101);
  }
}

int Application::run() {
  // A high-priority idle source runs on_ready once, as soon as gtk_main starts, since it returns
  // G_SOURCE_REMOVE.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) {
        static_cast<Application*>(self)->on_ready();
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
  // Reached after the loop ends through either the main window's destroy or a signal; the returned
  // code is 0 in both cases.
  app_->shutdown();
  return 0;
}

}  // namespace shell::gtk
