#pragma once
// The native folder picker (GtkFileChooserNative in folder mode).

#include <gtk/gtk.h>

#include "shell/app/dialogs.h"

namespace shell::gtk {

class FolderPicker final : public Dialogs {
 public:
  // Main thread. `parent` may be null until the main window exists.
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void pick_folder(FolderPickOptions options, std::function<void(std::optional<std::string>)> done) override;

 private:
  GtkWindow* parent_ = nullptr;
};

}  // namespace shell::gtk
