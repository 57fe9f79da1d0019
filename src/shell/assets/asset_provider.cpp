/*
 * Wraps an embedded asset descriptor as the asset provider. Lookups go through its perfect-hash
 * maps, asset bytes are Brotli-decoded on each request, and the CSP hashes join a global list with
 * a list for each page.
 */
#include "shell/assets/asset_provider.h"

#include "shell/assets/brotli_stream.h"

namespace shell::assets {
namespace {

class EmbeddedAssetProvider final : public AssetProvider {
 public:
  explicit EmbeddedAssetProvider(AssetDescriptor descriptor)
      : descriptor_(std::make_unique<AssetDescriptor>(std::move(descriptor))) {}

  // There is nothing to set up, because all the data is static and already in the descriptor.
  void setup(ServiceHost&) override {}

  std::optional<Bytes> get(std::string_view path) const override {
    const AssetEntry* entry = descriptor_->assets.find(path);
    if (!entry) return std::nullopt;
    // plain_size only presizes the output buffer, and a corrupt stream yields nothing.
    return decode_brotli(entry->bytes, entry->plain_size);
  }

  std::span<const AssetEntry> iterate() const override { return descriptor_->assets.entries; }

  std::vector<CspHash> script_hashes(std::string_view page_path) const override {
    // The global hashes come first and then the page's own; a page missing from the map gets only
    // the global ones.
    std::vector<CspHash> hashes(descriptor_->global_script_hashes.begin(), descriptor_->global_script_hashes.end());
    if (const PageScriptHashes* page = descriptor_->page_script_hashes.find(page_path)) {
      hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    }
    return hashes;
  }

 private:
  std::unique_ptr<const AssetDescriptor> descriptor_;
};

}  // namespace

std::unique_ptr<AssetProvider> make_asset_provider(AssetDescriptor descriptor) {
  return std::make_unique<EmbeddedAssetProvider>(std::move(descriptor));
}

}  // namespace shell::assets
