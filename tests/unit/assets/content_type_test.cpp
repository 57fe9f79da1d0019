/*
 * Checks two helpers. sniff_content_type looks only at leading bytes and reports text/html or
 * nothing. content_type_for picks a type from a path and its bytes: a recognised signature wins
 * over the extension except for .svg, a known extension comes next, and anything else gets
 * text/html.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/assets/content_type.h"

namespace {

using shell::assets::content_type_for;
using shell::assets::sniff_content_type;

// Views the text as the byte span the sniffer takes. The span borrows the text, which must outlive
// the call.
std::optional<std::string_view> sniff(std::string_view text) {
  return sniff_content_type({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(AssetContentType, SnifferKnowsHtmlByItsLeadingTag) {
  struct Case {
    std::string_view bytes;
    bool html;
  };
  // Whitespace may come before the tag, and the tag name is matched without regard to case. A tag
  // name that runs on, a '<' that is not first, or no tag at all gives nothing.
  const Case cases[] = {
      {"<!doctype html>", true},
      {"<!DOCTYPE HTML>", true},
      {" \t\r\n\f<html lang=\"en\">", true},
      {"<HtMl>", true},
      {"<script>x()</script>", true},
      {"<p>", true},
      {"<!-- note -->", true},
      {"<htmlx>", false},
      {"<html", false},     // nothing after the tag
      {"<html\n>", false},  // only a space or ">" ends the tag
      {"x<html>", false},
      {"{\"version\":\"1\"}", false},
      {"export const a = '<html>';", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto type = sniff(c.bytes);
    // Beyond the HTML verdict, a non-HTML input must give no value at all rather than some other
    // type.
    EXPECT_EQ(type == std::optional<std::string_view>("text/html"), c.html) << c.bytes;
    if (!c.html) {
      EXPECT_FALSE(type.has_value()) << c.bytes;
    }
  }
}

TEST(AssetContentType, SignaturesWinOverExtensionsExceptForSvg) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view path;
    std::string_view bytes;
    std::string_view type;
  };
  // Wasm and JPEG bytes override .wasm and .js, while an .svg keeps image/svg+xml even with HTML
  // bytes. Unknown extensions, and a known extension in another letter case, fall through to
  // text/html.
  const Case cases[] = {
      {"a.bin", "\0asm\1\0\0\0"sv, "application/wasm"},
      {"runtime.wasm", "\0asm\1\0\0\0"sv, "application/wasm"},
      {"runtime.wasm", "not wasm"sv, "text/html"},  // not in the extension table
      {"icon", "\x89PNG\r\n\x1A\n...."sv, "image/png"},
      {"photo.js", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"image.svg", "<?xml version=\"1.0\"?><svg/>"sv, "image/svg+xml"},
      {"image.svg", "<html>"sv, "image/svg+xml"},
      {"feed", "<?xml version=\"1.0\"?>"sv, "text/xml"},
      {"page.css", "body{}"sv, "text/css"},
      {"styles.less", ""sv, "text/css"},
      {"data.json", "{}"sv, "application/json"},
      {"data.jsonld", "{}"sv, "application/ld+json"},
      {"favicon.ico", "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"readme.txt", "words"sv, "text/plain"},
      {"table.csv", "a,b"sv, "text/csv"},
      {"clip.mp4", ""sv, "video/mp4"},
      {"letter.rtf", "{\\rtf1"sv, "application/rtf"},
      {"model.tflite", "\x18\0\0\0TFL3"sv, "text/html"},
      {"LICENSE", "MIT"sv, "text/html"},
      {"archive.tar.JS", "x"sv, "text/html"},  // extensions compare byte for byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, {reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}), c.type)
        << c.path;
  }
}

}  // namespace
