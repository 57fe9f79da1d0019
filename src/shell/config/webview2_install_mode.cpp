/*
 * Joins paths by POSIX or Windows rules and uses the result to compute the WebView2 runtime folder
 * of a fixed runtime. For Windows, windows_root_name reads the drive or UNC prefix of each side
 * and same_root_name compares the prefixes; from that the tail either replaces the base, keeps the
 * base's drive, or is appended to the base.
 */
#include "shell/config/webview2_install_mode.h"

#include <cctype>

#include "shell/text/ascii.h"

namespace shell::config {

namespace {

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

// "C:" or "\\server" (a UNC name); empty when the path has no root name.
std::string_view windows_root_name(std::string_view path) {
  // Any ASCII letter followed by ':' is a drive; the cast keeps isalpha defined for bytes above
  // 0x7f.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return path.substr(0, 2);
  }
  // A UNC name runs from the two leading separators up to the next separator: `\\server\share\x`
  // gives `\\server`.
  if (path.size() >= 3 && is_windows_separator(path[0]) && is_windows_separator(path[1]) &&
      !is_windows_separator(path[2])) {
    std::size_t end = 2;
    while (end < path.size() && !is_windows_separator(path[end])) ++end;
    return path.substr(0, end);
  }
  return {};
}

// Case-insensitive, with '/' and '\\' treated as the same character, so "c:" matches "C:".
bool same_root_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = is_windows_separator(a[i]) ? '\\' : ascii_lower(a[i]);
    const char y = is_windows_separator(b[i]) ? '\\' : ascii_lower(b[i]);
    if (x != y) return false;
  }
  return true;
}

std::string join_windows(std::string_view base, std::string_view tail) {
  const std::string_view tail_root_name = windows_root_name(tail);
  const std::string_view tail_rest = tail.substr(tail_root_name.size());
  const bool tail_has_root_directory = !tail_rest.empty() && is_windows_separator(tail_rest.front());
  const bool tail_is_unc = tail_root_name.size() > 2;
  const std::string_view base_root_name = windows_root_name(base);

  // The tail wins when it is fully rooted ("D:\\x"), when it is UNC, or when it names another
  // drive than the base: "D:x" joined onto "C:\\a" gives "D:x".
  if ((!tail_root_name.empty() && (tail_has_root_directory || tail_is_unc)) ||
      (!tail_root_name.empty() && !same_root_name(tail_root_name, base_root_name))) {
    return std::string(tail);
  }
  // A root without a drive takes the base's drive: "\\x" joined onto "C:\\a" gives "C:\\x".
  if (tail_has_root_directory) return std::string(base_root_name) + std::string(tail_rest);

  // A relative tail, possibly "C:name" on the base's own drive.
  std::string joined(base);
  // A bare "C:" gets no separator, so "C:" plus "x" gives "C:x"; with the same drive on both
  // sides, "C:\\a" plus "C:b" gives "C:\\a\\b".
  const bool base_is_bare_drive = base.size() == 2 && base_root_name.size() == 2;
  if (!joined.empty() && !is_windows_separator(joined.back()) && !base_is_bare_drive && !tail_rest.empty()) {
    joined += '\\';
  }
  joined += tail_rest;
  return joined;
}

std::string join_posix(std::string_view base, std::string_view tail) {
  // An absolute tail replaces the base, and an empty tail returns the base unchanged with no '/'
  // added.
  if (!tail.empty() && tail.front() == '/') return std::string(tail);
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/' && !tail.empty()) joined += '/';
  joined += tail;
  return joined;
}

}  // namespace

std::string join_path(std::string_view base, std::string_view tail, PathStyle style) {
  return style == PathStyle::Windows ? join_windows(base, tail) : join_posix(base, tail);
}

std::optional<std::string> webview_runtime_folder_override(const WebviewInstallMode& mode,
                                                           const std::optional<std::string>& executable_folder,
                                                           PathStyle style) {
  // Only a FixedRuntime yields a value, so the default DownloadBootstrapper gives nothing; the
  // folder "C:\\app" with the path "runtime" gives "C:\\app\\runtime".
  const auto* fixed = std::get_if<webview_install::FixedRuntime>(&mode);
  if (fixed == nullptr || !executable_folder) return std::nullopt;
  return join_path(*executable_folder, fixed->path, style);
}

}  // namespace shell::config
