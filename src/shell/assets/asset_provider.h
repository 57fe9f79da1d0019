#pragma once
// Where the page's own files come from: the embedded asset table.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/assets/asset_descriptor.h"
#include "shell/invocation.h"

namespace shell {
class ServiceHost;
}

namespace shell::assets {

// Shared read-only by the main thread and the workers; every method may run
// on any thread at the same time.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  // Called once at start-up with the application.
  virtual void setup(ServiceHost& app) = 0;
  // The asset's plain bytes, decoded anew on every call; nothing when the
  // path is not in the table or its stream does not decode.
  virtual std::optional<Bytes> get(std::string_view path) const = 0;
  // Every entry in table order, with its stored (compressed) bytes.
  virtual std::span<const AssetEntry> iterate() const = 0;
  // The global script hashes followed by the page's own inline-script hashes.
  virtual std::vector<CspHash> script_hashes(std::string_view page_path) const = 0;
};

// The provider over an embedded table; keeps its own heap copy of `descriptor`.
std::unique_ptr<AssetProvider> make_asset_provider(AssetDescriptor descriptor);

}  // namespace shell::assets
