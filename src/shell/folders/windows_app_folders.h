#pragma once
// Kept for a Windows build; the Linux program never runs it.
// Where an application keeps its per-user data on Windows: under the known
// folders, joined with the identifier. (On Linux the XDG folders serve, see
// BaseDirs: AppData and AppLocalData are $XDG_DATA_HOME/<identifier>, and the
// web view's profile is its "webview" folder.)

#include <string>
#include <string_view>

namespace shell {

struct AppFolders {
  std::string data;     // the settings store lives here
  std::string profile;  // the web view's profile
};

// Windows: the roaming application-data folder and the local one, each
// joined with the identifier by the Windows path rule.
AppFolders windows_app_folders(std::string_view roaming_app_data, std::string_view local_app_data,
                               std::string_view identifier);

}  // namespace shell
