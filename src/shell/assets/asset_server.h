#pragma once
// The asset server: answers every request of the web view to the page's own
// origin from the asset table. Pure; the platform's scheme handler adapts
// its request and response.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets/asset_provider.h"
#include "shell/invocation.h"

namespace shell::assets {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  // Includes "Content-Type": the engine's content-type setter alone is not
  // seen by fetch(), and streaming WebAssembly compilation needs it.
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

// Any thread (a worker: it decodes the whole asset). `origin` is the page's
// own origin, "app://localhost". A path without an asset of its own falls
// back to key + ".html", key + "/index.html" and finally "/index.html", so the
// client router can show its own page for routes it does not know.
AssetResponse serve(const AssetProvider& provider, std::string_view url, std::string_view origin);

}  // namespace shell::assets
