// "resources": releasing a handle the page holds.

#include <memory>

#include "shell/app/service_host.h"
#include "shell/services/args.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

class ResourcesService final : public Service {
 public:
  std::string_view name() const override { return "resources"; }

  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    // Any action but close answers false, unsettled.
    if (invocation.action != "close") return false;
    auto rid = Args(invocation).u32("rid");
    // The three outcomes exclude each other: a bad rid argument, an rid that take does not find,
    // and success answered with null.
    if (!rid) resolve(InvokeResponse::error(rid.error().message));
    else if (!app.resources().take(*rid)) resolve(InvokeResponse::error(invalid_resource_message(*rid)));
    else resolve(InvokeResponse::json(nullptr));
    // True even on failure: the request was this service's and has been settled.
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_resources_service() { return std::make_unique<ResourcesService>(); }

}  // namespace shell::services
