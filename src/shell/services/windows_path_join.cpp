/*
 * Joins path pieces by the Windows rule and normalises the result. parse_windows_prefix finds a
 * drive, share, device or verbatim prefix. normalize_windows then walks the remaining components
 * through push_path_component and rebuilds the path with single backslashes after that prefix.
 */
#include "shell/services/windows_path_join.h"

#include "shell/services/path_join.h"

namespace shell::services {
namespace {

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the text up to (not including) the next separator from `from`.
std::size_t component_end(std::string_view s, std::size_t from, bool backslash_only) {
  while (from < s.size() && !(backslash_only ? s[from] == '\\' : is_windows_separator(s[from]))) ++from;
  return from;
}

// `length` counts the input as written, while `text` may be rebuilt with "\", so the two can
// differ: "//srv/sh" gives text "\\srv\sh" and length 8.
struct WindowsPrefix {
  std::string text;       // as it is written back, separators normalised to "\"
  bool verbatim = false;  // "\\?\" form: only "\" separates
  bool verbatim_disk = false;
  bool rooted = false;     // share, device and verbatim prefixes imply a root
  std::size_t length = 0;  // characters of the input it takes
};

// Recognises "C:", "\\server\share", "\\?\C:", "\\?\UNC\server\share",
// "\\?\name" and "\\.\device" at the start of `s`.
WindowsPrefix parse_windows_prefix(std::string_view s) {
  WindowsPrefix p;
  if (s.size() >= 2 && is_drive_letter(s[0]) && s[1] == ':') {
    p.text = std::string(s.substr(0, 2));
    p.length = 2;
    return p;
  }
  if (s.size() >= 4 && s.substr(0, 4) == "\\\\?\\") {
    p.verbatim = true;
    std::string_view rest = s.substr(4);
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') {
      p.verbatim_disk = true;
      p.text = "\\\\?\\" + std::string(rest.substr(0, 2));
      p.length = 6;
      return p;
    }
    if (rest.size() >= 4 && rest.substr(0, 4) == "UNC\\") {
      // Offset 8 is just past "\\?\UNC\". The share starts after the server's separator, if any.
      std::size_t server_end = component_end(s, 8, true);
      std::size_t share_end = server_end < s.size() ? component_end(s, server_end + 1, true) : server_end;
      p.text = std::string(s.substr(0, share_end));
      p.length = share_end;
      p.rooted = true;
      return p;
    }
    // Any other verbatim prefix, such as "\\?\name", takes one component. It is copied untouched
    // because only "\" separates in this form.
    std::size_t end = component_end(s, 4, true);
    p.text = std::string(s.substr(0, end));
    p.length = end;
    p.rooted = true;
    return p;
  }
  if (s.size() >= 4 && s.substr(0, 4) == "\\\\.\\") {
    std::size_t end = component_end(s, 4, false);
    p.text = "\\\\.\\" + std::string(s.substr(4, end - 4));
    p.length = end;
    p.rooted = true;
    return p;
  }
  // Two separators and a name form a share only if a separator follows the server. A bare "\\srv"
  // gets no prefix and is then read as a rooted path.
  if (s.size() >= 3 && is_windows_separator(s[0]) && is_windows_separator(s[1]) && !is_windows_separator(s[2])) {
    std::size_t server_end = component_end(s, 2, false);
    if (server_end < s.size()) {
      std::size_t share_end = component_end(s, server_end + 1, false);
      p.text = "\\\\" + std::string(s.substr(2, server_end - 2)) + "\\" +
               std::string(s.substr(server_end + 1, share_end - server_end - 1));
      p.length = share_end;
      p.rooted = true;
      return p;
    }
  }
  return p;
}

std::string normalize_windows(std::string_view s) {
  WindowsPrefix prefix = parse_windows_prefix(s);
  std::size_t pos = prefix.length;
  // Only the character right after the prefix decides the root. "C:a" has none and stays
  // drive-relative, so the result is "C:a".
  bool root = pos < s.size() && (prefix.verbatim ? s[pos] == '\\' : is_windows_separator(s[pos]));
  std::vector<std::string_view> parts;
  while (pos < s.size()) {
    std::size_t end = component_end(s, pos, prefix.verbatim);
    push_path_component(parts, s.substr(pos, end - pos), root || !prefix.text.empty());
    // Stepping one past the separator ends the loop once `end` reaches the end of the input.
    pos = end + 1;
  }
  std::string out = prefix.text;
  // Share, device and verbatim prefixes get a "\" even without a separator in the input, but only
  // when a component follows.
  if (root || (prefix.rooted && !parts.empty())) out += '\\';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  // "\\?\C:\x" names the same file as "C:\x", which every API accepts.
  if (prefix.verbatim_disk) out.erase(0, 4);
  return out;
}

}  // namespace

std::string join_windows(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) {
    joined += piece;
    // For example, {"C:\a", "b"} becomes "C:\a\b\" before it is normalised, so "b" is always
    // treated as a child of "C:\a".
    if (!piece.empty() && !is_windows_separator(piece.back())) joined += '\\';
  }
  std::string out = normalize_windows(joined);
  return out.empty() ? "." : out;
}

}  // namespace shell::services
