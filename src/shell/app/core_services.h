#pragma once
#include <memory>
#include <vector>

#include "shell/service.h"

namespace shell {

// The shell's own services, in registration order: path, event, window,
// webview, app, resources, image, menu. (No tray service.)
std::vector<std::unique_ptr<Service>> make_core_services();

}  // namespace shell
