#pragma once
// The check every page request passes before a service sees it, and the
// dispatch to that service.

#include <cstddef>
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

  // Main thread. `respond` runs exactly once, on the main thread. The checks
  // run here, in their order; an argument record larger than
  // kInlineParseLimit is then parsed on a worker of `app`'s runtime, and the
  // service is invoked back on the main thread once it is parsed.
  void handle(ServiceHost& app, IpcRequest request, std::function<void(IpcResponse)> respond) const;

  // A JSON body up to this size is parsed at once, on the main thread (well
  // under a millisecond): such a request keeps its place among the requests
  // around it. A larger one may be overtaken by requests that come after it
  // while it is parsed, just as they may overtake it while its body is read
  // in chunks.
  static constexpr std::size_t kInlineParseLimit = 64 * 1024;

  // Whether the origin of the frame that sent a request (its Origin header)
  // counts as the application's own (local) page.
  static bool is_local_page(std::string_view origin);

 private:
  // An admitted request's command and the service that answers it.
  struct Target {
    std::string command;
    std::string service_name;
    std::string action;
    Service* service = nullptr;
  };
  struct PendingParse {
    Target target;
    IpcRequest request;
    std::function<void(IpcResponse)> respond;
  };

  static bool parses_on_worker(const IpcRequest& request);
  // Main thread. Hands the parsed body to the service, or answers the
  // parse's refusal. A record parsed on a worker is freed on one.
  void invoke(ServiceHost& app, Target target, IpcRequest request, Result<InvokeBody> body, bool parsed_on_worker,
              std::function<void(IpcResponse)> respond) const;

  const acl::RuntimeAuthority& authority_;
  const ServiceList& services_;
  std::string invoke_key_;
};

}  // namespace shell
