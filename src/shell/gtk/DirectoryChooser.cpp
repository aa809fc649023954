/*
 * Shows a folder dialog and returns at once; a heap-allocated Pending carries the dialog reference
 * and the callback to onResponse, which releases both and delivers the answer.
 */
#include "shell/gtk/DirectoryChooser.h"

#include <memory>

namespace quillet::gtk {

namespace {

struct Pending {
  GtkFileChooserNative* dialog;
  std::function<void(std::string)> done;
};

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership open() released into the signal, so the record is freed on return.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  // Drops the reference open() got at creation; the path has already been copied out of the
  // dialog.
  g_object_unref(pending->dialog);
  pending->done(std::move(path));
}

}  // namespace

void DirectoryChooser::open(GtkWindow* parent, const std::string& title, std::function<void(std::string)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? "Choose a Folder" : title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select",
      "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  auto pending = std::make_unique<Pending>(Pending{dialog, std::move(done)});
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quillet::gtk
