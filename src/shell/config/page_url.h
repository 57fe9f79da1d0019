#pragma once
// What a window shows: an external page, a page of a custom URL scheme, or
// a path inside the app's own assets.

#include <string>
#include <string_view>

namespace shell::config {

struct PageUrl {
  enum class Kind { App, External, Custom };

  Kind kind = Kind::App;
  // App: the asset path as given. External/Custom: the URL in normal form.
  std::string text = "index.html";

  // http/https URL -> External; URL of any other scheme -> Custom;
  // anything else -> App path. Never fails.
  static PageUrl parse(std::string_view text);
  static PageUrl app(std::string path) { return PageUrl{Kind::App, std::move(path)}; }

  // The address to load. An app path is served from `origin` (e.g.
  // "app://localhost"); "index.html" is the origin's root.
  std::string address(std::string_view origin) const;

  bool operator==(const PageUrl&) const = default;
};

}  // namespace shell::config
