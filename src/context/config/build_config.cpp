/*
 * Builds the fixed configuration record: identity from the build constants, one window "main"
 * loading the app page index.html at 1100 x 800 with a 900 x 680 minimum, the development URL, the
 * front-end folder and the bundle icon list.
 */
#include "context/config/build_config.h"

#include <stdexcept>

namespace vandrel {

using namespace shell::config;

WindowConfig main_window_config() {
  WindowConfig window;
  window.label = "main";
  window.url = PageUrl::app("index.html");
  window.title = kProductName;
  window.width = 1100;
  window.height = 800;
  window.min_width = 900;
  window.min_height = 680;
  return window;
}

Config build_config() {
  Config config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.windows = {main_window_config()};

  // A fixed literal: failing to parse it is a programming error.
  auto dev_url = Url::parse("http://localhost:1420/");
  // Throws std::logic_error with the parser's message; during context creation this ends start-up
  // with status 101.
  if (!dev_url) throw std::logic_error(dev_url.error().message);
  config.build.dev_url = std::move(*dev_url);
  config.build.frontend_dist = "../build";

  config.bundle.icon = {
      "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
  };
  return config;
}

}  // namespace vandrel
