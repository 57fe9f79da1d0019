#pragma once
// PLACEHOLDER: the asset provider; replaced by the assets module.

#include <optional>
#include <string_view>

#include "shell/ipc.h"

namespace shell::assets {

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual std::optional<Bytes> get(std::string_view path) const = 0;
};

}  // namespace shell::assets
