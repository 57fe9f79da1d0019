/*
 * Builds and runs the application core. build constructs it, sets up each core service before
 * adding it, registers the managed states and the channel service, then sets up the remaining
 * services with their configured settings. IPC requests go through the dispatcher, with responses
 * delivered on the main thread; events become scripts run in the page, posted to the main thread
 * when emitted elsewhere. Exit work runs once, through shutdown or the destructor.
 */
#include "shell/app/app_core.h"

#include <set>

#include "shell/app/channel_service.h"
#include "shell/app/core_services.h"
#include "shell/app/managed_states.h"
#include "shell/bridge/bridge_script.h"
#include "shell/ipc/wire.h"
#include "shell/thread_role.h"

namespace shell {

AppCore::AppCore(Context context, Builder builder, Runtime& runtime, Dialogs& dialogs, std::unique_ptr<BaseDirs> dirs,
                 PageScriptRunner run_script)
    : context_(std::move(context)),
      builder_(std::move(builder)),
      runtime_(runtime),
      dialogs_(dialogs),
      dirs_(std::move(dirs)),
      run_script_(std::move(run_script)),
      fs_scope_(*dirs_),
      dispatcher_(context_.runtime_authority, builder_.services, builder_.invoke_key) {}

Result<std::unique_ptr<AppCore>> AppCore::build(Context context, Builder builder, Runtime& runtime, Dialogs& dialogs,
                                                std::unique_ptr<BaseDirs> dirs, PageScriptRunner run_script) {
  expect_main_thread();
  // new rather than make_unique because the constructor is private.
  std::unique_ptr<AppCore> app(
      new AppCore(std::move(context), std::move(builder), runtime, dialogs, std::move(dirs), std::move(run_script)));
  if (auto r = app->register_core_services(); !r) return r.error();
  app->register_managed_states();
  if (auto r = app->setup_services(); !r) return r.error();
  return app;
}

AppCore::~AppCore() { shutdown(); }

Result<void> AppCore::register_core_services() {
  for (auto& service : make_core_services()) {
    std::string name(service->name());
    // A core service that fails setup is never added to the list, so it gets no exit call; the
    // error carries the service name.
    if (auto r = service->setup(*this, Json()); !r) return error(name + ": " + r.error().message);
    // Recorded so setup_services skips it instead of setting it up a second time.
    set_up_.insert(name);
    builder_.services.add(std::move(service));
  }
  return {};
}

void AppCore::register_managed_states() {
  states_.manage(std::make_shared<EnvironmentRecord>(EnvironmentRecord::from_system()));
  states_.manage(std::make_shared<AssetScopeRecord>());
  auto queue = std::make_shared<ChannelDataQueue>();
  states_.manage(queue);
  auto channel = make_channel_service(queue);
  // Marked as set up without calling setup.
  set_up_.insert(std::string(channel->name()));  // nothing to set up
  builder_.services.add(std::move(channel));
}

Result<void> AppCore::setup_services() {
  for (const auto& service : builder_.services) {
    std::string name(service->name());
    if (set_up_.contains(name)) continue;  // core and channel services: set up when registered
    auto it = context_.config.service_settings.find(name);
    // A service with no configured entry is set up with null settings.
    const Json settings = it == context_.config.service_settings.end() ? Json() : it->second;
    if (auto r = service->setup(*this, settings); !r) return error(name + ": " + r.error().message);
  }
  return {};
}

Result<void> AppCore::run_setup() {
  expect_main_thread();
  // The asset provider is set up before the hook runs.
  if (context_.assets) context_.assets->setup(*this);
  return builder_.setup_hook(*this);
}

void AppCore::handle_ipc(IpcRequest request, std::function<void(IpcResponse)> respond) {
  expect_main_thread();
  // The answer goes to the web view, which only the main thread may touch.
  dispatcher_.handle(*this, std::move(request), [respond = std::move(respond)](IpcResponse response) {
    expect_main_thread();
    respond(std::move(response));
  });
}

assets::AssetResponse AppCore::serve_asset(std::string_view url) const {
  return assets::serve(*context_.assets, url, ipc::kOrigin);
}

Result<void> AppCore::check_fs_path(const std::string& path) const {
  // The "fs" global scope; no command of this program has a scope of its own.
  return acl::check_path(fs_scope_, context_.runtime_authority.request_scope("fs", {}), *dirs_, path);
}

void AppCore::emit(std::string_view event, Json payload) {
  // Services hand over UTF-8 only; should anything else slip through, it is
  // replaced rather than ending the process.
  std::string script = event_dispatch_script(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  // The closure holds its own copy of the runner and the script, so it still works when posted; an
  // empty runner drops the event.
  auto deliver = [run = run_script_, script = std::move(script)] {
    expect_main_thread();
    if (run) run(script);
  };
  if (runtime_.on_main_thread()) deliver();
  else runtime_.post_to_main(std::move(deliver));
}

void AppCore::shutdown() {
  expect_main_thread();
  // Lets an explicit shutdown and the destructor share one run of the exit work.
  if (shut_down_) return;
  shut_down_ = true;
  for (const auto& service : builder_.services) service->on_exit(*this);
}

}  // namespace shell
