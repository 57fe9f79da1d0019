/*
 * Turns URL text into Url components with GLib's GUri, and writes components back into text. parse
 * copies every component into std::string and releases the GUri before returning, so a Url holds
 * no GLib object.
 */
#include "shell/config/url.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "shell/text/ascii.h"

namespace shell::config {

namespace {

// Absent components come back from GLib as null; mapping null to nullopt keeps "absent" apart from
// "present but empty".
std::optional<std::string> optional_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  // Bytes up to 0x20 cover space and all C0 control characters, and 0x7f is DEL; bytes of 0x80 and
  // above pass.
  const bool has_blank_or_control = std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  if (text.empty() || has_blank_or_control) {
    return error("invalid URL \"" + std::string(text) + "\": empty or contains white space");
  }
  const std::string owned(text);
  GError* failure = nullptr;
  // Escapes stay as written, in the host too: decoding them would change the
  // URL ("a%2Fb" is one path segment, "a/b" two).
  GUri* uri = g_uri_parse(owned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &failure);
  if (uri == nullptr) {
    // The error is filled whenever g_uri_parse returns null; its message is copied before the
    // error is freed.
    std::string message = "invalid URL \"" + owned + "\": " + failure->message;
    g_error_free(failure);
    return error(std::move(message));
  }

  Url url;
  url.scheme = ascii_lower(g_uri_get_scheme(uri));
  url.userinfo = optional_text(g_uri_get_userinfo(uri));
  url.host = optional_text(g_uri_get_host(uri));
  // GLib reports -1 when no port is given, which leaves port empty.
  if (g_uri_get_port(uri) >= 0) url.port = g_uri_get_port(uri);
  url.path = g_uri_get_path(uri);
  url.query = optional_text(g_uri_get_query(uri));
  url.fragment = optional_text(g_uri_get_fragment(uri));
  g_uri_unref(uri);

  if ((url.scheme == "http" || url.scheme == "https") && url.path.empty()) url.path = "/";
  return url;
}

std::string Url::to_string() const {
  std::string text = scheme + ":";
  if (host) {
    text += "//";
    if (userinfo) text += *userinfo + "@";
    if (host->find(':') != std::string::npos) {
      // An IP literal: GLib hands it over without its brackets and with the
      // zone's "%25" decoded.
      text += "[";
      // Restores the escaped zone: the host "fe80::1%eth0" is written as "[fe80::1%25eth0]".
      for (char c : *host) text += c == '%' ? std::string("%25") : std::string(1, c);
      text += "]";
    } else {
      text += *host;
    }
    // The "//" authority part is written only when there is a host; a URL such as "data:x" prints
    // as its scheme, ":" and the path.
    if (port) text += ":" + std::to_string(*port);
  }
  text += path;
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

}  // namespace shell::config
