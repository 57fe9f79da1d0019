/*
 * Builds an application's two per-user Windows folders by joining each known folder with the
 * identifier by the Windows path rule.
 */
#include "shell/folders/windows_app_folders.h"

#include "shell/services/windows_path_join.h"

namespace shell {

AppFolders windows_app_folders(std::string_view roaming_app_data, std::string_view local_app_data,
                               std::string_view identifier) {
  const std::string id(identifier);
  // The roaming folder becomes `data` and the local one `profile`, in the member order of
  // AppFolders.
  return {services::join_windows({std::string(roaming_app_data), id}),
          services::join_windows({std::string(local_app_data), id})};
}

}  // namespace shell
