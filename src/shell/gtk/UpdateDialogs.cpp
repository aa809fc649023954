/*
 * Shows the update steps as GTK windows over the main window and reports answers through
 * callbacks, without blocking the loop. The three message dialogs share one path: messageDialog
 * builds the frame, the method adds its buttons, and present connects the response signal, after
 * which onResponse closes the dialog and runs the callback. Progress works apart from that: one
 * window is built at the first phase, updated in place by later calls and removed by an empty
 * phase.
 */
#include "shell/gtk/UpdateDialogs.h"

#include <algorithm>
#include <memory>

namespace quillet::gtk {

namespace {

struct Answer {
  std::function<void(int)> done;
};

// Takes ownership back from the signal, so the answer is freed after the callback returns. The
// dialog goes first, so a callback that opens the next one does not stack it on this one.
void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer->done(response);
}

// A modal message dialog over the window; `done` gets the response id (a deleted dialog
// answers GTK_RESPONSE_DELETE_EVENT, a destroyed window GTK_RESPONSE_NONE).
GtkWidget* messageDialog(GtkWindow* parent, GtkMessageType type, const std::string& title, const std::string& text) {
  // No stock buttons, since each caller adds its own. Both texts go through "%s" because GTK reads
  // these arguments as printf formats, and a percent sign in a message would be misread.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Software Update");
  return dialog;
}

void present(GtkWidget* dialog, std::function<void(int)> done) {
  auto answer = std::make_unique<Answer>(Answer{std::move(done)});
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), answer.release());  // freed by onResponse
  gtk_widget_show_all(dialog);
}

// An unlisted phase is shown as it came, so a new one still gives the user some text.
std::string phaseText(const std::string& phase) {
  if (phase == "downloading") return "Downloading update…";
  if (phase == "verifying") return "Verifying update…";
  if (phase == "extracting") return "Unpacking update…";
  if (phase == "installing") return "Installing update…";
  if (phase == "restarting") return "Restarting quillet…";
  return phase;
}

}  // namespace

UpdateDialogs::~UpdateDialogs() {
  if (progressWindow_) gtk_widget_destroy(progressWindow_);
}

void UpdateDialogs::showUpToDate(const std::string& currentVersion, std::function<void()> done) {
  GtkWidget* dialog = messageDialog(window_, GTK_MESSAGE_INFO, "You're up to date!",
                                    "quillet " + currentVersion + " is the newest version available.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  // The response id is ignored: OK and closing the dialog both end in done.
  present(dialog, [done = std::move(done)](int) { done(); });
}

void UpdateDialogs::askToInstall(const std::string& version, const std::string& currentVersion,
                                 const std::string& releaseNotes, std::function<void(UpdateChoice)> done) {
  GtkWidget* dialog =
      messageDialog(window_, GTK_MESSAGE_QUESTION, "A new version of quillet is available!",
                    "quillet " + version + " is now available — you have " + currentVersion +
                        ". Would you like to install it now?");
  if (!releaseNotes.empty()) {
    // Release notes are shown as plain text: nothing in them is markup or a link.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GtkWidget* heading = gtk_label_new("Release Notes:");
    gtk_widget_set_halign(heading, GTK_ALIGN_START);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // No sideways scrolling: the text wraps to the width, breaking inside a word if it must, and
    // longer notes scroll vertically.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroller, 420, 160);
    GtkWidget* notes = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(notes), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(notes), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(notes), GTK_WRAP_WORD_CHAR);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(notes)), releaseNotes.c_str(),
                             static_cast<gint>(releaseNotes.size()));
    gtk_container_add(GTK_CONTAINER(scroller), notes);
    gtk_box_pack_start(GTK_BOX(area), heading, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Skip This Version", kSkip);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Later", kLater);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Install and Relaunch", kInstall);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kInstall);
  present(dialog, [done = std::move(done)](int response) {
    // Any other response counts as Later, including GTK_RESPONSE_DELETE_EVENT from closing the
    // dialog, so dismissing it neither installs nor skips the version.
    done(response == kInstall ? UpdateChoice::Install : response == kSkip ? UpdateChoice::Skip : UpdateChoice::Later);
  });
}

void UpdateDialogs::showFailure(const std::string& message, std::function<void()> done) {
  GtkWidget* dialog = messageDialog(window_, GTK_MESSAGE_ERROR, "Update failed", message);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  present(dialog, [done = std::move(done)](int) { done(); });
}

void UpdateDialogs::showProgress(const std::string& phase, int progress) {
  if (phase.empty()) {
    if (progressWindow_) gtk_widget_destroy(progressWindow_);
    // All three are cleared together, as the label and bar were children of the window.
    progressWindow_ = progressBar_ = progressLabel_ = nullptr;
    return;
  }
  if (!progressWindow_) {
    progressWindow_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(progressWindow_), "Software Update");
    gtk_window_set_transient_for(GTK_WINDOW(progressWindow_), window_);
    gtk_window_set_modal(GTK_WINDOW(progressWindow_), TRUE);
    // Asks for no close button: progress is ended by an empty phase, not by the user.
    gtk_window_set_deletable(GTK_WINDOW(progressWindow_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(progressWindow_), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 18);
    progressLabel_ = gtk_label_new("");
    gtk_widget_set_halign(progressLabel_, GTK_ALIGN_START);
    progressBar_ = gtk_progress_bar_new();
    gtk_widget_set_size_request(progressBar_, 360, -1);
    gtk_box_pack_start(GTK_BOX(box), progressLabel_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), progressBar_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(progressWindow_), box);
    // Nulls progressWindow_ when the window is destroyed by other means too, so the next call
    // builds a new one, with a new label and bar, instead of using dead widgets.
    g_signal_connect(progressWindow_, "destroy", G_CALLBACK(gtk_widget_destroyed), &progressWindow_);
    gtk_widget_show_all(progressWindow_);
  }
  gtk_label_set_text(GTK_LABEL(progressLabel_), phaseText(phase).c_str());
  // GTK wants a fraction from 0 to 1: 45 gives 0.45, while 130 is clamped to 1.0 and -1 to 0.0.
  // Dividing by 100.0 avoids integer division.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar_), std::clamp(progress, 0, 100) / 100.0);
}

}  // namespace quillet::gtk
