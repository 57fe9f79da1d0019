#pragma once
#include <memory>

#include "shell/app/managed_states.h"
#include "shell/service.h"

namespace shell {

// The shell's own service for answers too large to hand over directly: the
// page fetches a parked answer by its id, once.
std::unique_ptr<Service> make_channel_service(std::shared_ptr<ChannelDataQueue> queue);

}  // namespace shell
