#pragma once
// The running application: the context, the services, the request check.
// Portable: the platform backend owns it and feeds it requests.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "shell/acl/fs_scope.h"
#include "shell/app/builder.h"
#include "shell/app/context.h"
#include "shell/app/service_host.h"
#include "shell/app/state_manager.h"
#include "shell/assets/asset_server.h"
#include "shell/ipc/dispatcher.h"
#include "shell/ipc/endpoint_request.h"

namespace shell {

// Main thread: runs script in the page of the main window.
using PageScriptRunner = std::function<void(std::string script)>;

class AppCore final : public ServiceHost {
 public:
  // Main thread. The application manager made from the context and the
  // builder's parts, built in this order: the core services (each set up at
  // once), the managed states and the channel service, then every service
  // set up in list order. The first failure stops the build.
  static Result<std::unique_ptr<AppCore>> build(Context context, Builder builder, Runtime& runtime, Dialogs& dialogs,
                                                std::unique_ptr<BaseDirs> dirs, PageScriptRunner run_script);
  ~AppCore() override;

  // Main thread, once the event loop is ready: asset provider and set-up hook.
  Result<void> run_setup();

  // Main thread.
  void handle_ipc(IpcRequest request, std::function<void(IpcResponse)> respond);
  // Any thread (the backend calls it on workers).
  assets::AssetResponse serve_asset(std::string_view url) const;
  // Main thread, once the event loop has ended and the running work has
  // drained: the services' exit work, once. The store service writes the
  // stores that changed since they were loaded or last saved.
  void shutdown();

  const std::string& bridge_script() const { return builder_.bridge_script; }
  const std::string& invoke_key() const { return builder_.invoke_key; }
  const ServiceList& services() const { return builder_.services; }
  const StateManager& states() const { return states_; }

  // ServiceHost
  const Context& context() const override { return context_; }
  Runtime& runtime() override { return runtime_; }
  const BaseDirs& base_dirs() const override { return *dirs_; }
  ResourceTable& resources() override { return resources_; }
  acl::FsScope& fs_scope() override { return fs_scope_; }
  Result<void> check_fs_path(const std::string& path) const override;
  Dialogs& dialogs() override { return dialogs_; }
  void emit(std::string_view event, Json payload) override;

 private:
  AppCore(Context context, Builder builder, Runtime& runtime, Dialogs& dialogs, std::unique_ptr<BaseDirs> dirs,
          PageScriptRunner run_script);
  Result<void> register_core_services();
  void register_managed_states();
  Result<void> setup_services();

  Context context_;
  Builder builder_;
  Runtime& runtime_;
  Dialogs& dialogs_;
  std::unique_ptr<BaseDirs> dirs_;
  PageScriptRunner run_script_;
  ResourceTable resources_;
  acl::FsScope fs_scope_;
  StateManager states_;
  Dispatcher dispatcher_;
  std::set<std::string, std::less<>> set_up_;  // services set up when registered
  bool shut_down_ = false;
};

}  // namespace shell
