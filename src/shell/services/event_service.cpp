// "event": the page's listener bookkeeping and page-to-app events. The page
// keeps its handlers itself; the shell delivers events through ServiceHost::emit.

#include <atomic>
#include <memory>

#include "shell/app/service_host.h"
#include "shell/services/args.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

// Letters, digits, "-", "/", ":" and "_" only, as the page's event names are.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

class EventService final : public Service {
 public:
  std::string_view name() const override { return "event"; }

  // Main thread, inline.
  bool invoke(ServiceHost& app, Invocation invocation, RequestSettler resolve) override {
    const std::string& action = invocation.action;
    if (action != "listen" && action != "unlisten" && action != "emit" && action != "emit_to") return false;
    Args args(invocation);
    auto event = args.string("event");
    if (!event) {
      resolve(InvokeResponse::error(event.error().message));
      return true;
    }
    if (!is_valid_event_name(*event)) {
      resolve(InvokeResponse::error(args.invalid("event",
                                                 "Event name must include only alphanumeric characters, "
                                                 "`-`, `/`, `:` and `_`.")
                                        .message));
      return true;
    }
    if (action == "listen") {
      resolve(InvokeResponse::json(next_listener_id_++));
      return true;
    }
    if (action == "unlisten") {
      auto id = args.u32("eventId");
      resolve(id ? InvokeResponse::json(nullptr) : InvokeResponse::error(id.error().message));
      return true;
    }
    // emit and emit_to: the program has one page, which every target names.
    auto payload = args.value("payload");
    app.emit(*event, payload ? std::move(*payload) : Json(nullptr));
    resolve(InvokeResponse::json(nullptr));
    return true;
  }

 private:
  std::atomic<std::uint32_t> next_listener_id_{1};
};

}  // namespace

std::unique_ptr<Service> make_event_service() { return std::make_unique<EventService>(); }

}  // namespace shell::services
