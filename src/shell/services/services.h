#pragma once
// The services the shell registers, one factory each.

#include <memory>

#include "shell/service.h"

namespace shell::services {

std::unique_ptr<Service> make_path_service();       // "path"
std::unique_ptr<Service> make_event_service();      // "event"
std::unique_ptr<Service> make_window_service();     // "window"
std::unique_ptr<Service> make_webview_service();    // "webview"
std::unique_ptr<Service> make_app_service();        // "app"
std::unique_ptr<Service> make_resources_service();  // "resources"
std::unique_ptr<Service> make_image_service();      // "image"
std::unique_ptr<Service> make_menu_service();       // "menu"
std::unique_ptr<Service> make_dialog_service();     // "dialog"
std::unique_ptr<Service> make_fs_service();         // "fs"
std::unique_ptr<Service> make_store_service();      // "store"

}  // namespace shell::services
