#pragma once
// Kept for a Windows build's configuration; the Linux program reads the
// setting but has no WebView2, so nothing here changes what it does.
// How a Windows installer provides the WebView2 runtime, and the one effect
// that choice has on the running program.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell::config {

namespace webview_install {
struct Skip {
  bool operator==(const Skip&) const = default;
};
// The installer downloads the runtime's bootstrapper and runs it.
struct DownloadBootstrapper {
  bool silent = true;
  bool operator==(const DownloadBootstrapper&) const = default;
};
// The bootstrapper is carried inside the installer.
struct EmbedBootstrapper {
  bool silent = true;
  bool operator==(const EmbedBootstrapper&) const = default;
};
// The whole runtime installer is carried inside the installer.
struct OfflineInstaller {
  bool silent = true;
  bool operator==(const OfflineInstaller&) const = default;
};
// A runtime shipped beside the executable; `path` is relative to its folder.
struct FixedRuntime {
  std::string path;
  bool operator==(const FixedRuntime&) const = default;
};
}  // namespace webview_install

// The first alternative is the default.
using WebviewInstallMode =
    std::variant<webview_install::DownloadBootstrapper, webview_install::Skip, webview_install::EmbedBootstrapper,
                 webview_install::OfflineInstaller, webview_install::FixedRuntime>;

inline constexpr const char* kWebviewBrowserFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

enum class PathStyle { Posix, Windows };

// Joins `tail` onto `base` as the given system does: an absolute tail
// replaces the base; on Windows a tail with a root but no drive keeps the
// base's drive, and a tail on another drive replaces the base.
std::string join_path(std::string_view base, std::string_view tail, PathStyle style);

// The value for kWebviewBrowserFolderVariable, or nothing when the variable is
// to be left alone: only a fixed runtime sets it, and only when the
// executable's folder is known. Pure; the Windows build sets the variable
// before the event loop exists, the Linux build has no WebView2 and never does.
std::optional<std::string> webview_runtime_folder_override(const WebviewInstallMode& mode,
                                                           const std::optional<std::string>& executable_folder,
                                                           PathStyle style = PathStyle::Windows);

}  // namespace shell::config
