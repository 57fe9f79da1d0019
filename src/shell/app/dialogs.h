#pragma once
// Native dialogs the dialog service shows; the platform backend implements them.

#include <functional>
#include <optional>
#include <string>

namespace shell {

struct FolderPickOptions {
  std::string title;
  std::optional<std::string> start_folder;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Main thread. Shows a folder picker modal to the main window; `done` runs
  // on the main thread with the chosen folder, or nothing when cancelled.
  virtual void pick_folder(FolderPickOptions options, std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace shell
