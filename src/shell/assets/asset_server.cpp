/*
 * Turns a request URL into an asset response. The URL becomes a path and a table key, and the
 * provider is asked for that key and then for the fallbacks. A body that is found gets its content
 * type from the request path and the bytes.
 */
#include "shell/assets/asset_server.h"

#include <optional>

#include "shell/assets/content_type.h"
#include "shell/assets/request_path.h"

namespace shell::assets {

AssetResponse serve(const AssetProvider& provider, std::string_view url, std::string_view origin) {
  const std::string path = request_path(url, origin);
  const std::string key = asset_key(path);

  std::optional<Bytes> body = provider.get(key);
  if (!body) body = provider.get(asset_key(path + ".html"));
  if (!body) body = provider.get(asset_key(path + "/index.html"));
  if (!body) body = provider.get("/index.html");

  AssetResponse response;
  if (!body) {
    const std::string message = "asset not found: " + key;
    // When even "/index.html" is missing, the answer is a 500 whose plain-text body names the
    // first key tried.
    response.status = 500;
    response.content_type = "text/plain";
    response.headers.emplace_back("Content-Type", response.content_type);
    response.body.assign(message.begin(), message.end());
    return response;
  }

  response.status = 200;
  // The type comes from the request path, not the key that matched, so a fallback page is typed by
  // sniffing its bytes or by the path's extension.
  response.content_type = std::string(content_type_for(path, *body));
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.headers.emplace_back("Content-Type", response.content_type);
  response.body = std::move(*body);
  return response;
}

}  // namespace shell::assets
