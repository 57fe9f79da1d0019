#pragma once
// The three states the shell keeps for its services.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/invocation.h"

namespace shell {

// The process's command-line arguments.
struct EnvironmentRecord {
  std::vector<std::string> args;
  static EnvironmentRecord from_system();
};

// Asset-protocol scope: this program has no asset protocol, so it is empty.
struct AssetScopeRecord {};

// Answers parked for the page to fetch through the channel service.
struct ChannelDataQueue {
  std::mutex mutex;
  std::map<std::uint32_t, Bytes> data;
};

}  // namespace shell
