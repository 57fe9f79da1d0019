/*
 * Works on strings only: normalize_posix cuts a path at each '/', feeds every piece to
 * push_path_component, which keeps a stack of surviving components, and rejoins them under the
 * root if one was there; join_posix glues pieces with '/' and normalises the result.
 */
#include "shell/services/path_join.h"

namespace shell::services {

void push_path_component(std::vector<std::string_view>& parts, std::string_view c, bool anchored) {
  if (c.empty() || c == ".") return;
  if (c == "..") {
    // A kept ".." is never popped, so the unanchored "a/../../b" gives "../b".
    if (!parts.empty() && parts.back() != "..") {
      parts.pop_back();
      return;
    }
    if (anchored) return;
  }
  parts.push_back(c);
}

std::string normalize_posix(std::string_view s) {
  bool root = !s.empty() && s[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // Using '<=' also visits the empty piece after a final '/', which is then dropped.
  while (pos <= s.size()) {
    std::size_t end = s.find('/', pos);
    if (end == std::string_view::npos) end = s.size();
    push_path_component(parts, s.substr(pos, end - pos), root);
    pos = end + 1;
  }
  std::string out = root ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string join_posix(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) {
    joined += piece;
    if (!piece.empty() && piece.back() != '/') joined += '/';
  }
  return normalize_posix(joined);
}

}  // namespace shell::services
