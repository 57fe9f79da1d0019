/*
 * Serves the "__channel" service. A "fetch" invocation names a parked answer by its
 * "shell-channel-id" header. The answer is handed back once and then removed, under the mutex of
 * the queue it shares with whoever parks the answers.
 */
#include "shell/app/channel_service.h"

#include <cstdlib>

namespace shell {
namespace {

class ChannelService final : public Service {
 public:
  explicit ChannelService(std::shared_ptr<ChannelDataQueue> queue) : queue_(std::move(queue)) {}

  std::string_view name() const override { return "__channel"; }

  bool invoke(ServiceHost&, Invocation inv, RequestSettler resolve) override {
    if (inv.action != "fetch") return false;
    auto it = inv.headers.find("shell-channel-id");
    if (it == inv.headers.end()) {
      resolve(InvokeResponse::error("missing channel id"));
      return true;
    }
    // The header is parsed as a decimal number, and text that is not a number yields id 0.
    auto id = static_cast<std::uint32_t>(std::strtoul(it->second.c_str(), nullptr, 10));
    std::lock_guard lock(queue_->mutex);
    auto found = queue_->data.find(id);
    if (found == queue_->data.end()) {
      resolve(InvokeResponse::error("data not found"));
      return true;
    }
    // The answer is moved out and erased, so a second fetch of the same id gets "data not found".
    Bytes bytes = std::move(found->second);
    queue_->data.erase(found);
    resolve(InvokeResponse::bytes(std::move(bytes)));
    return true;
  }

 private:
  std::shared_ptr<ChannelDataQueue> queue_;
};

}  // namespace

std::unique_ptr<Service> make_channel_service(std::shared_ptr<ChannelDataQueue> queue) {
  return std::make_unique<ChannelService>(std::move(queue));
}

}  // namespace shell
