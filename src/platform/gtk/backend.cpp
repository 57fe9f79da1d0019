#include "platform/gtk/backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/gtk/automation.h"
#include "platform/gtk/page_background.h"
#include "platform/gtk/uri_schemes.h"
#include "platform/gtk/web_process_environment.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/window.h"
#include "shell/folders/private_folders.h"
#include "shell/ipc/wire.h"

namespace shell::gtk {
namespace {

// Where the program's private folders go: the runtime folder, else the
// temporary folder.
std::vector<std::string> private_folder_bases() {
  std::vector<std::string> bases;
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) bases.emplace_back(runtime);
  bases.emplace_back(g_get_tmp_dir());
  return bases;
}

// A fresh folder only this user may enter, in the first base that can hold
// one; nothing when none can. Its name tells a later run whether this one
// has ended, so that what a killed run leaves is removed then.
std::optional<std::string> make_private_temp_folder(const std::string& prefix) {
  const auto self = own_process_stamp();
  // Without a stamp the name is one no later run takes for left behind.
  const std::string stem = self ? private_folder_stem(prefix, *self) : prefix + "-";
  for (const auto& base : private_folder_bases()) {
    std::string path = base + "/" + stem + "XXXXXX";
    if (g_mkdtemp_full(path.data(), 0700)) return path;
  }
  return std::nullopt;
}

// The private folders of runs that were killed before they could remove them.
void remove_left_behind_private_folders(const std::string& prefix) {
  for (const auto& base : private_folder_bases())
    for (const auto& removed : remove_left_behind_folders(base, prefix))
      std::fprintf(stderr, "removed %s, left behind by a run that has ended\n", removed.c_str());
}

PageEnd page_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return PageEnd::OutOfMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return PageEnd::EndedByProgram;
    default: return PageEnd::Crashed;
  }
}

const char* describe(PageEnd end) {
  switch (end) {
    case PageEnd::OutOfMemory: return "it went over its memory limit";
    case PageEnd::EndedByProgram: return "the program ended it";
    default: return "it crashed or was killed";
  }
}

}  // namespace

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

  const std::string filter_folder_prefix = config.identifier + "-filters";
  remove_left_behind_private_folders(filter_folder_prefix);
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
    if (!definition.background_color && !definition.transparent) paint_page_background(window, view);
    show_window(window, definition);

    // The page loads only once the rule that keeps it off the network is in
    // place; without the rule it does not load at all.
    std::string address = definition.url.address(ipc::kOrigin);
    const std::string name = config.product_name.value_or(definition.title);
    const bool is_main = definition.label == "main";
    if (is_main) {
      main_address_ = address;
      product_name_ = name;
      g_signal_connect(view, "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, Backend* self) {
                         self->on_web_process_ended(v, page_end(reason));
                       }),
                       this);
    }
    auto load = [this, view, address, is_main] {
      if (is_main) main_page_loaded_ = true;
      webkit_web_view_load_uri(view, address.c_str());
    };
    const std::string filter_dir = profile_dir + "/filters";
    auto refuse = [view, filter_dir, name](const std::string& first, const std::string& second) {
      const std::string text = "The rule that keeps the page off the network could not be saved in " + filter_dir +
                               " (" + first + ") nor in a temporary folder (" + second +
                               "). Make sure that folder can be written to and the disk is not full, then start " +
                               name + " again.";
      std::fprintf(stderr, "the page is not loaded: %s\n", text.c_str());
      show_refusal(view, name + " cannot open its page", text);
    };
    // A profile that cannot be written to (a read-only data folder) need not
    // keep the page away: the rule is compiled into a private folder of its
    // own instead, removed when the program ends.
    auto in_private_folder = [this, view, load, refuse, filter_dir, filter_folder_prefix](const std::string& failure) {
      auto temp = make_private_temp_folder(filter_folder_prefix);
      if (!temp) return refuse(failure, "none could be made");
      filter_temp_dir_ = *temp;
      install_local_only_filter(view, *temp,
                                [load, refuse, failure, filter_dir, temp](std::optional<std::string> second) {
                                  if (second) return refuse(failure, *second);
                                  std::fprintf(stderr, "the network filter is kept in %s: %s cannot hold it\n",
                                               temp->c_str(), filter_dir.c_str());
                                  load();
                                });
    };
    // The engine compiles the rule into a file of the temporary folder and
    // then moves it into the store's folder; where that move fails, the file
    // stays behind in the temporary folder. So the rule goes only where it
    // can be written.
    if (auto writable = ensure_writable_folder(filter_dir); !writable) {
      in_private_folder(writable.error().message);
    } else {
      install_local_only_filter(view, filter_dir, [load, in_private_folder](std::optional<std::string> failure) {
        if (!failure) return load();
        in_private_folder(*failure);
      });
    }
  }
  if (!main_window_) return error("the configuration has no window \"main\"");
  return {};
}

void Backend::on_web_process_ended(WebKitWebView* view, PageEnd how) {
  // Before the page was loaded the filter's callback still loads it; after a
  // refusal the message stays.
  if (!main_page_loaded_ || view != main_view_) return;
  switch (page_restarts_.on_page_ended(how, PageRestarts::Clock::now())) {
    case PageRestart::Leave: return;
    case PageRestart::Reload:
      std::fprintf(stderr, "the page's web process ended (%s); loading the page again\n", describe(how));
      webkit_web_view_load_uri(view, main_address_.c_str());
      return;
    case PageRestart::GiveUp: {
      std::fprintf(stderr, "the page's web process ended (%s), %d times within %lld s; the page is not loaded again\n",
                   describe(how), PageRestarts::kEndsToGiveUp, static_cast<long long>(PageRestarts::kSpan.count()));
      const std::string text = "Its page stopped " + std::to_string(PageRestarts::kEndsToGiveUp) +
                               " times within a minute, so it is not started again. The photos saved so far are " +
                               "kept. Close this window and start " + product_name_ + " again.";
      main_page_loaded_ = false;
      show_refusal(view, product_name_ + " stopped working", text);
      return;
    }
  }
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
  if (!filter_temp_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(filter_temp_dir_, ignored);
  }
  return 0;
}

}  // namespace shell::gtk
