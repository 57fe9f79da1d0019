#pragma once
// What the application will consist of, gathered before it is built.

#include <functional>
#include <memory>
#include <string>

#include "shell/app/service_list.h"
#include "shell/result.h"
#include "shell/service.h"

namespace shell {

class ServiceHost;

// The program's own commands (those without the "plugin:" prefix). Returns
// false to decline, as the default handler does for every command.
using CommandHandler = std::function<bool(const Invocation&, RequestSettler&)>;
using SetupHook = std::function<Result<void>(ServiceHost&)>;

struct Builder {
  ServiceList services;
  std::string invoke_key;
  std::string bridge_script;
  CommandHandler command_handler;
  SetupHook setup_hook;
  bool has_menu = false;

  // A fresh invoke key, the bridge with that key, a handler that declines
  // every command, a set-up hook that does nothing, no menu, no services.
  static Builder with_defaults();

  Builder& service(std::unique_ptr<Service> service) {
    services.add(std::move(service));
    return *this;
  }
};

}  // namespace shell
