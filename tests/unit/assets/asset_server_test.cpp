/*
 * Checks serve, which turns a request URL into a status, content type, headers and body taken from
 * an asset provider. The URL is cut to its path, which is percent-decoded and has its separators
 * normalised before an exact lookup. A path that finds nothing tries path + ".html" and path +
 * "/index.html", and then falls back to the page shell /index.html. An entry whose stream will not
 * decode counts as missing. Without a shell, serve answers 500.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_table.h"
#include "shell/assets/asset_server.h"

namespace {

using namespace shell::assets;
using vandrel_test::fixture_asset_descriptor;
using vandrel_test::fixture_file;

// The origin handed to serve and expected back in the Access-Control-Allow-Origin header.
constexpr std::string_view kOrigin = "app://localhost";

struct ServeCase {
  std::string_view url;
  std::string_view served;  // asset whose bytes make the body
  std::string_view content_type;
};

// Serves one URL and checks the whole response: status 200, the expected type, a body byte-equal
// to the named fixture file, and exactly two headers.
void expect_served(const AssetProvider& provider, const ServeCase& c) {
  const AssetResponse r = serve(provider, c.url, kOrigin);
  EXPECT_EQ(r.status, 200) << c.url;
  EXPECT_EQ(r.content_type, c.content_type) << c.url;
  EXPECT_EQ(r.body, fixture_file(c.served)) << c.url << " should serve " << c.served;
  using Header = std::pair<std::string, std::string>;
  const std::vector<Header> expected_headers = {{"Access-Control-Allow-Origin", "app://localhost"},
                                                {"Content-Type", std::string(c.content_type)}};
  // Comparing whole vectors checks the header order and that no other header is sent.
  EXPECT_EQ(r.headers, expected_headers) << c.url;
}

TEST(AssetServer, PathsFallbacksAndContentTypes) {
  const auto provider = make_asset_provider(fixture_asset_descriptor());
  // Each case gives the URL, the asset whose bytes should answer, and the type. An answer from
  // /index.html means the request fell back to the page shell.
  const ServeCase cases[] = {
      // Root, empty path and other origins: the page shell.
      {"app://localhost/", "/index.html", "text/html"},
      {"app://localhost", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"https://example.com/favicon.png", "/index.html", "text/html"},
      {"app://localhost/?v=2", "/index.html", "text/html"},
      {"app://localhost/#top", "/index.html", "text/html"},
      {"app://localhost/index.html?v=2#top", "/index.html", "text/html"},
      {"app://localhost/_app/version.json#a?b", "/_app/version.json", "application/json"},
      // A trailing slash on a file.
      {"app://localhost/_app/version.json/", "/_app/version.json", "application/json"},
      // Percent-encoding, also of multi-byte and invalid UTF-8 (U+FFFD).
      {"app://localhost/%5Fapp/version.json", "/_app/version.json", "application/json"},
      {"app://localhost/caf%C3%A9.txt", "/caf\u00e9.txt", "text/plain"},
      {"app://localhost/%FF.txt", "/\ufffd.txt", "text/plain"},
      {"app://localhost/%zz", "/index.html", "text/html"},
      // Separators: backslashes, doubled slashes and "." segments find the plain form.
      {"app://localhost/_app\\version.json", "/_app/version.json", "application/json"},
      {"app://localhost//_app//version.json", "/_app/version.json", "application/json"},
      {"app://localhost/_app/./version.json", "/_app/version.json", "application/json"},
      {"app://localhost/_app%5Cversion.json", "/_app/version.json", "application/json"},
      // ".." is kept, so it matches nothing and ends in the page shell.
      {"app://localhost/_app/../_app/version.json", "/index.html", "text/html"},
      {"app://localhost/../index.html", "/index.html", "text/html"},
      // Byte-for-byte comparison: another letter case is another path.
      {"app://localhost/_APP/version.json", "/index.html", "text/html"},
      {"app://localhost/Favicon.png", "/index.html", "text/html"},
      // A missing script gets the page shell, sniffed as HTML before the extension counts.
      {"app://localhost/_app/immutable/entry/missing.js", "/index.html", "text/html"},
      // key + ".html", key + "/index.html".
      {"app://localhost/about", "/about.html", "text/html"},
      {"app://localhost/docs", "/docs/index.html", "text/html"},
      {"app://localhost/docs/", "/docs/index.html", "text/html"},
      // Content types of typical files.
      {"app://localhost/_app/immutable/entry/start.js", "/_app/immutable/entry/start.js", "text/javascript"},
      {"app://localhost/_app/immutable/chunks/util.mjs", "/_app/immutable/chunks/util.mjs", "text/javascript"},
      {"app://localhost/_app/immutable/assets/page.css", "/_app/immutable/assets/page.css", "text/css"},
      {"app://localhost/favicon.png", "/favicon.png", "image/png"},
      {"app://localhost/mediapipe/runtime.wasm", "/mediapipe/runtime.wasm", "application/wasm"},
      {"app://localhost/mediapipe/model.tflite", "/mediapipe/model.tflite", "text/html"},
      {"app://localhost/icons/logo.svg", "/icons/logo.svg", "image/svg+xml"},
      {"app://localhost/notes.txt", "/notes.txt", "text/plain"},
      {"app://localhost/data/noise.bin", "/data/noise.bin", "application/octet-stream"},
      {"app://localhost/data/long.txt", "/data/long.txt", "text/plain"},
  };
  // Each case runs on its own, so one failure still reports the rest, each tagged with its URL.
  for (const ServeCase& c : cases) expect_served(*provider, c);
}

// Two entries get streams that cannot decode. serve must treat each as absent, try its later
// candidates, and end at the shell, while intact entries still serve.
TEST(AssetServer, CorruptStreamCountsAsMissing) {
  const AssetDescriptor good = fixture_asset_descriptor();
  std::vector<AssetEntry> entries(good.assets.entries.begin(), good.assets.entries.end());
  static const std::uint8_t kGarbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (AssetEntry& e : entries) {
    // Only the copied entries are changed; the fixture descriptor returned by the helper is left
    // as it was.
    if (e.path == "/_app/version.json" || e.path == "/about.html") e.bytes = kGarbage;
  }
  AssetDescriptor damaged = good;
  damaged.assets.entries = entries;
  const auto provider = make_asset_provider(damaged);

  EXPECT_FALSE(provider->get("/_app/version.json").has_value());
  // The lookup fails on the damaged stream rather than serving undecoded bytes, so the shell
  // answers instead.
  expect_served(*provider, {"app://localhost/_app/version.json", "/index.html", "text/html"});
  // "/about" would find "/about.html"; damaged, it falls through to the shell.
  expect_served(*provider, {"app://localhost/about", "/index.html", "text/html"});
  // An intact entry in the same damaged table still serves its own bytes and type.
  expect_served(*provider, {"app://localhost/favicon.png", "/favicon.png", "image/png"});
}

// An empty descriptor holds no assets, not even the shell, so the fallback has nothing to serve.
TEST(AssetServer, NoPageShellAnswers500) {
  const auto provider = make_asset_provider(AssetDescriptor{});
  const AssetResponse r = serve(*provider, "app://localhost/_app/version.json", kOrigin);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  // The plain-text body names the path that was asked for.
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "asset not found: /_app/version.json");
}

}  // namespace
