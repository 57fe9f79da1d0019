/*
 * Shows a modal native folder chooser and hands the chosen path, or nothing, to a callback once
 * the user answers. pick_folder makes the dialog, starts it on a real folder and stores the
 * callback in a heap Pending passed as the signal's data; on_response takes that box back, reads
 * the filename, drops the dialog and only then calls the callback.
 */
#include "platform/gtk/folder_picker.h"

#include <memory>

#include "shell/thread_role.h"

namespace shell::gtk {
namespace {

struct Pending {
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Owns the box from here, so the callback is freed when this handler returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> chosen;
  // Cancel, closing the dialog or any other answer leaves `chosen` empty.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  // Drops the reference that gtk_file_chooser_native_new returned.
  g_object_unref(dialog);
  pending->done(std::move(chosen));
}

}  // namespace

void FolderPicker::pick_folder(FolderPickOptions options, std::function<void(std::optional<std::string>)> done) {
  expect_main_thread();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Without a current folder the chooser opens on "Recent", where a typed
  // path never answers.
  const std::string start = options.start_folder.value_or(g_get_home_dir());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace shell::gtk
