/*
 * Checks and reports UTF-8 with GLib's validator. escape_invalid_utf8 copies each valid run and
 * replaces the single byte where validation stops, then goes on after it. non_utf8_path_refusal
 * builds the path refusal text from both.
 */
#include "shell/text/utf8.h"

#include <glib.h>

#include <string>

namespace shell {
bool is_valid_utf8(std::string_view text) {
  // With an explicit length GLib refuses embedded NULs too.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string escape_invalid_utf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const gchar* end = nullptr;
    // end is set to the first rejected byte, or to the end of the text. For "a\xFFb": "a" is
    // copied, the byte becomes the four characters \xFF, and the loop resumes at "b".
    g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end);
    const std::size_t good = static_cast<std::size_t>(end - text.data());
    out.append(text.substr(0, good));
    if (good == text.size()) break;
    static const char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(text[good]);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    // Only the one bad byte is skipped, so an embedded NUL also comes out as "\x00" and the text
    // after it is still copied.
    text.remove_prefix(good + 1);
  }
  return out;
}

std::optional<std::string> non_utf8_path_refusal(std::string_view path, PathShown shown) {
  if (is_valid_utf8(path)) return std::nullopt;
  std::string text = "path is not a valid UTF-8";
  if (shown == PathShown::Named) text += ": " + escape_invalid_utf8(path);
  return text;
}

}  // namespace shell
