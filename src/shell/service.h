#pragma once
// A service answers the page's "plugin:<name>|<command>" requests.

#include <string_view>

#include "shell/invocation.h"
#include "shell/result.h"

namespace shell {

class ServiceHost;

class Service {
 public:
  virtual ~Service() = default;

  virtual std::string_view name() const = 0;

  // Main thread, once while the application is built. `settings` is this
  // service's entry of the configuration's service settings (null if none).
  virtual Result<void> setup(ServiceHost& app, const Json& settings) {
    (void)app;
    (void)settings;
    return {};
  }

  // Main thread, for an admitted request. Returns false when the service has
  // no such command. Otherwise the service settles `resolve` exactly once:
  // inline for quick commands, or from a worker for blocking ones.
  virtual bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) = 0;

  // Main thread, when the event loop has ended and the process is exiting.
  virtual void on_exit(ServiceHost& app) { (void)app; }
};

}  // namespace shell
