/*
 * Builds the shell's own service list in a fixed order from the factories in the services
 * namespace, and hands ownership of the whole vector to the caller.
 */
#include "shell/app/core_services.h"

#include "shell/services/services.h"

namespace shell {

std::vector<std::unique_ptr<Service>> make_core_services() {
  std::vector<std::unique_ptr<Service>> list;
  list.push_back(services::make_path_service());
  list.push_back(services::make_event_service());
  list.push_back(services::make_window_service());
  list.push_back(services::make_webview_service());
  list.push_back(services::make_app_service());
  list.push_back(services::make_resources_service());
  list.push_back(services::make_image_service());
  list.push_back(services::make_menu_service());
  return list;
}

}  // namespace shell
