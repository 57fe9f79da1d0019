#pragma once
// The check every page request passes before a service sees it, and the
// dispatch to that service.

#include <functional>
#include <string>

#include "shell/acl/authority.h"
#include "shell/app/service_list.h"
#include "shell/ipc/endpoint_request.h"

namespace shell {

class ServiceHost;

// The shell's internal command that fetches an answer held back for the page;
// it passes untested.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel|fetch";

class Dispatcher {
 public:
  Dispatcher(const acl::RuntimeAuthority& authority, const ServiceList& services, std::string invoke_key);

  // Main thread. `respond` runs exactly once, on the main thread.
  void handle(ServiceHost& app, IpcRequest request, std::function<void(IpcResponse)> respond) const;

  // Whether the origin of the frame that sent a request (its Origin header)
  // counts as the application's own (local) page.
  static bool is_local_page(std::string_view origin);

 private:
  const acl::RuntimeAuthority& authority_;
  const ServiceList& services_;
  std::string invoke_key_;
};

}  // namespace shell
