// "app": what the program is, from the application context.

#include <memory>

#include "shell/app/context.h"
#include "shell/app/service_host.h"
#include "shell/services/services.h"
#include "shell/services/shell_version.h"

namespace shell::services {
namespace {

class AppService final : public Service {
 public:
  std::string_view name() const override { return "app"; }

  // Main thread, inline. Commands that need the platform are not offered.
  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    const Context& context = app.context();
    const std::string& action = invocation.action;
    if (action == "name") {
      resolve(InvokeResponse::json(context.package_info.name));
    } else if (action == "version") {
      resolve(InvokeResponse::json(context.package_info.version.to_string()));
    } else if (action == "identifier") {
      resolve(InvokeResponse::json(context.config.identifier));
    } else if (action == "shell_version") {
      resolve(InvokeResponse::json(kShellVersion));
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_app_service() { return std::make_unique<AppService>(); }

}  // namespace shell::services
