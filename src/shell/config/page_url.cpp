/*
 * Classifies page address text as an app path, an external web URL or a custom-scheme URL, and
 * builds an app page's address under an origin.
 */
#include "shell/config/page_url.h"

#include "shell/config/url.h"

namespace shell::config {

PageUrl PageUrl::parse(std::string_view text) {
  auto url = Url::parse(text);
  if (!url) return app(std::string(text));
  const bool web = url->scheme == "http" || url->scheme == "https";
  return PageUrl{web ? Kind::External : Kind::Custom, url->to_string()};
}

std::string PageUrl::address(std::string_view origin) const {
  if (kind != Kind::App) return text;
  std::string_view path = text;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string base(origin);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (path == "index.html") return base + "/";
  return base + "/" + std::string(path);
}

}  // namespace shell::config
