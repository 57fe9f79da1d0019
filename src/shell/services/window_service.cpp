// "window": only what the application context can answer truthfully. The
// window's title is the configured one, since no command of the page's grant
// can change it; everything that needs the live window is left to the platform.

#include <memory>

#include "shell/app/context.h"
#include "shell/app/service_host.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

class WindowService final : public Service {
 public:
  std::string_view name() const override { return "window"; }

  // Main thread, inline.
  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    if (invocation.action != "title") return false;
    for (const auto& window : app.context().config.windows) {
      if (window.label == invocation.window_label) {
        resolve(InvokeResponse::json(window.title));
        return true;
      }
    }
    resolve(InvokeResponse::error("window not found"));
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_window_service() { return std::make_unique<WindowService>(); }

}  // namespace shell::services
