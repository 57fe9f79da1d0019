/*
 * Decides the Content-Type of a served asset. The leading bytes are matched against fixed
 * signatures and then a list of HTML tags. When nothing matches, or when the path is an SVG, the
 * extension after the last dot picks from a fixed table, with text/html as the default.
 */
#include "shell/assets/content_type.h"

#include <array>
#include <utility>

namespace shell::assets {
namespace {

using ByteView = std::span<const std::uint8_t>;

bool starts_with(ByteView bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

// Only ASCII letters are uppercased, so "<html" matches the tag "<HTML" as well.
std::uint8_t ascii_upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool is_html_whitespace(std::uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// The tags that mark an HTML document when sniffing (WHATWG MIME Sniffing,
// "identifying an unknown MIME type"); each must be followed by a space or ">".
constexpr std::array<std::string_view, 17> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};

bool looks_like_html(ByteView bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && is_html_whitespace(bytes[i])) ++i;
  const ByteView rest = bytes.subspan(i);
  for (std::string_view tag : kHtmlTags) {
    // At least one byte must follow the tag, and it must be a space or ">": "<b>" matches "<B",
    // while "<body>" does not match "<B" but does match "<BODY".
    if (rest.size() <= tag.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k) {
      match = ascii_upper(rest[k]) == static_cast<std::uint8_t>(tag[k]);
    }
    const std::uint8_t next = rest[tag.size()];
    if (match && (next == ' ' || next == '>')) return true;
  }
  return false;
}

// Signatures that are checked byte for byte from the first byte.
const std::array<std::pair<std::string_view, std::string_view>, 10> kSignatures = {{
    {std::string_view("\x89PNG\r\n\x1A\n", 8), "image/png"},
    {std::string_view("\xFF\xD8\xFF", 3), "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {std::string_view("\0asm", 4), "application/wasm"},
    {"%PDF-", "application/pdf"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"<?xml", "text/xml"},
    {std::string_view("\x1F\x8B\x08", 3), "application/gzip"},
}};

}  // namespace

std::optional<std::string_view> sniff_content_type(ByteView bytes) {
  for (const auto& [signature, type] : kSignatures) {
    if (starts_with(bytes, signature)) return type;
  }
  // WebP is a RIFF container whose bytes 8 to 13 read "WEBPVP", and the four size bytes in between
  // are not checked.
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && starts_with(bytes.subspan(8), "WEBPVP")) {
    return "image/webp";
  }
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A path without a dot is looked up whole, so "README" falls to the text/html default.
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTable = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [e, type] : kTable) {
    if (e == ext) return type;
  }
  return "text/html";
}

std::string_view content_type_for(std::string_view path, ByteView bytes) {
  // SVG is typed by its extension alone, since a file that starts with "<?xml" would otherwise
  // sniff as text/xml.
  if (!path.ends_with(".svg")) {
    // For example, "app.js" whose bytes match no signature gets text/javascript from the table,
    // while a "logo.png" with a PNG header gets image/png from sniffing.
    if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return content_type_for_extension(path);
}

}  // namespace shell::assets
