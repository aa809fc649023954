// The update framework's face on the desktop under a virtual display: "Check for Updates..."
// sits once in its place in the application menu however often it is installed, and the update
// dialogs show what they should and answer with the button the user presses. A screenshot of
// the new-version dialog is kept in tests/e2e/artifacts/.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <future>

#include "../support/Eventually.h"
#include "../support/TempHome.h"
#include "GtkTestSupport.h"
#include "bridge/Registry.h"
#include "shell/gtk/GtkShell.h"
#include "shell/gtk/UpdateDialogs.h"

namespace quillet::gtk {
namespace {

using namespace std::chrono_literals;
using testing::Watchdog;
using testing::menuLabels;

// Runs one scripted session against a live GtkShell: the startup callback acts as the user while
// shell.run() keeps the GTK loop going. The presenter's questions block until answered, so each is
// asked on a std::async thread while the callback finds the dialog, reads it and clicks. Widgets
// are touched inside shell.inspect, which runs on the loop thread and returns once its function is
// done, so locals filled there can be checked straight afterwards. The order matters: a dialog
// must be seen on screen before it is answered or the shell is told to quit.
const std::array<assets::EmbeddedFile, 1> kPage = {{
    {"index.html", "<!doctype html><html><body style='background:#131316'></body></html>", false},
}};

// What a shown message dialog says and offers, read on the loop thread.
struct ShownDialog {
  std::string title;
  std::string text;
  std::string notes;  // the release notes view, if any
  std::vector<std::string> buttons;
};

// Returns the last mapped message dialog in GTK's list, or null when none is showing. The pointer
// is borrowed, so callers use it within the same inspect call and look it up again in the next
// one.
GtkWidget* visibleMessageDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_mapped(w)) found = w;
  }
  // The list itself belongs to the caller, but the windows in it do not, so just the list is
  // freed.
  g_list_free(tops);
  return found;
}

// Walks the widget tree depth first, so the buttons are gathered in the order their containers
// hold them, which the test compares exactly. A second text view would overwrite the notes of the
// first. Buttons without a label are skipped.
void collectText(GtkWidget* widget, ShownDialog& out) {
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // FALSE leaves out invisible text. The returned string is a fresh copy, hence the g_free after
    // it is assigned.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    out.notes = text;
    g_free(text);
  } else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
    out.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(widget)));
  }
  // Deliberately not an else branch: in GTK 3 text views and buttons are containers themselves, so
  // their children are visited too.
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) collectText(GTK_WIDGET(c->data), out);
    g_list_free(children);
  }
}

class UpdateDialogsTest : public ::testing::Test {
 protected:
  // Waits for a message dialog, reads it, optionally keeps a screenshot, and presses `button`.
  ShownDialog answer(GtkShell& shell, const std::string& button, const std::string& screenshot = "") {
    ShownDialog shown;
    bool pressed = false;
    // The dialog is requested from another thread and may not exist yet, so its presence is
    // polled, with one trip to the loop per attempt. EXPECT is used because gtest's ASSERT macros
    // cannot return from a function that yields a value.
    EXPECT_TRUE(quillet::testing::eventually([&] {
      bool seen = false;
      shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) { seen = visibleMessageDialog() != nullptr; });
      return seen;
    }));
    if (!screenshot.empty()) {
      std::this_thread::sleep_for(500ms);  // let the dialog paint before the picture
      // Events already queued are handled first, without blocking, so pending drawing is done
      // before the capture. The picture is of the root window, so it shows the whole display
      // rather than the dialog alone.
      shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* picture =
            gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        std::filesystem::create_directories(std::filesystem::path(screenshot).parent_path());
        // A capture that yields nothing is passed over; the screenshot is a by-product and does
        // not decide the test.
        if (picture) {
          gdk_pixbuf_save(picture, screenshot.c_str(), "png", nullptr, nullptr);
          g_object_unref(picture);
        }
      });
    }
    shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) {
      GtkWidget* dialog = visibleMessageDialog();
      if (!dialog) return;
      gchar* title = nullptr;
      gchar* text = nullptr;
      // The dialog's primary text serves as its title here. g_object_get hands out copies, which
      // may be null and are freed below.
      g_object_get(dialog, "text", &title, "secondary-text", &text, nullptr);
      shown.title = title ? title : "";
      shown.text = text ? text : "";
      g_free(title);
      g_free(text);
      collectText(dialog, shown);
      // Buttons are found by response id and then matched by label. A dialog lacking one of these
      // responses gives null for it, so the same loop serves the three-button question and the
      // dialogs with just OK. It stops at the click, since the dialog may be gone once answered.
      for (int response : {UpdateDialogs::kInstall, UpdateDialogs::kLater, UpdateDialogs::kSkip, int(GTK_RESPONSE_OK)}) {
        GtkWidget* widget = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        if (widget && GTK_IS_BUTTON(widget) && button == gtk_button_get_label(GTK_BUTTON(widget))) {
          gtk_button_clicked(GTK_BUTTON(widget));
          pressed = true;
          break;
        }
      }
    });
    EXPECT_TRUE(pressed) << button;
    return shown;
  }

  // Members are destroyed in reverse order, so the temporary home is in place before the registry
  // is built and outlasts it.
  quillet::testing::TempHome home;
  bridge::Registry registry;
  Watchdog watchdog{240s};
};

TEST_F(UpdateDialogsTest, TheMenuItemSitsOnceInPlaceAndTheDialogsAnswerWithThePressedButton) {
  GtkShellOptions options;
  options.window.background = {19, 19, 22, 1};
  options.assets = kPage;
  options.logLevel = LogLevel::Warning;
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    // Ends the shell when the callback is left, including by a failed ASSERT, which returns from
    // this lambda; otherwise shell.run() would keep waiting.
    testing::QuitAtEnd quitAtEnd{shell};
    UpdatePresenter* updates = ctx.updatePresenter();
    ASSERT_NE(updates, nullptr);

    std::atomic<int> checks{0};
    ASSERT_TRUE(updates->installMenuItem([&] { checks++; }));
    // The second installation must add neither a second entry nor a second callback: the menu
    // below lists the item once, and one activation must bring the count to 1.
    ASSERT_TRUE(updates->installMenuItem([&] { checks++; }));
    std::vector<std::string> appMenu;
    shell.inspect([&](GtkApplication* app, GtkWindow*, WebKitWebView*) {
      GMenuModel* menu = g_menu_model_get_item_link(gtk_application_get_menubar(app), 0, G_MENU_LINK_SUBMENU);
      appMenu = menuLabels(menu);
      g_object_unref(menu);
      g_action_group_activate_action(G_ACTION_GROUP(app), "check-for-updates", nullptr);
    });
    // Without the update item this menu has four entries, as the window test shows. Installing it
    // adds the item and one separator, giving six.
    EXPECT_EQ(appMenu, (std::vector<std::string>{"Hide quillet", "---", "Check for Updates...", "Show All", "---",
                                                 "Quit quillet"}));
    EXPECT_TRUE(quillet::testing::eventually([&] { return checks.load() == 1; }));

    const std::string artifacts = std::string(QUILLET_SOURCE_DIR) + "/tests/e2e/artifacts/";
    const std::vector<std::pair<std::string, UpdateChoice>> buttons = {
        {"Install and Relaunch", UpdateChoice::Install}, {"Later", UpdateChoice::Later},
        {"Skip This Version", UpdateChoice::Skip}};
    for (const auto& [button, choice] : buttons) {
      // askToInstall blocks until a button is pressed, so it needs a thread of its own.
      // asked.get() ends that thread before the next round opens its dialog.
      auto asked = std::async(std::launch::async, [&] {
        return updates->askToInstall("1.1.0", "1.0.0", "Faster start.\n<b>Not markup</b>");
      });
      auto shown = answer(shell, button, choice == UpdateChoice::Install ? artifacts + "update-dialog.png" : "");
      EXPECT_EQ(asked.get(), choice) << button;
      EXPECT_EQ(shown.title, "A new version of quillet is available!");
      EXPECT_EQ(shown.text, "quillet 1.1.0 is now available — you have 1.0.0. Would you like to install it now?");
      // The tag in the notes must come back literally, which shows that they are displayed as
      // plain text.
      EXPECT_EQ(shown.notes, "Faster start.\n<b>Not markup</b>");
      EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Skip This Version", "Later", "Install and Relaunch"}));
    }

    auto upToDate = std::async(std::launch::async, [&] { updates->showUpToDate("1.0.0"); });
    auto shown = answer(shell, "OK");
    upToDate.get();
    EXPECT_EQ(shown.title, "You're up to date!");
    EXPECT_EQ(shown.text, "quillet 1.0.0 is the newest version available.");

    auto failed = std::async(std::launch::async, [&] { updates->showFailure("download failed: request cancelled"); });
    shown = answer(shell, "OK");
    failed.get();
    EXPECT_EQ(shown.title, "Update failed");
    EXPECT_EQ(shown.text, "download failed: request cancelled");

    updates->showProgress("downloading", 42);
    std::string label;
    double fraction = 0;
    shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) {
      GList* tops = gtk_window_list_toplevels();
      for (GList* l = tops; l; l = l->next) {
        // An explicit stack replaces recursion. The search for "update" is case sensitive, so it
        // matches "Downloading update…" but not a label such as "Check for Updates...".
        std::vector<GtkWidget*> stack{GTK_WIDGET(l->data)};
        while (!stack.empty()) {
          GtkWidget* w = stack.back();
          stack.pop_back();
          if (GTK_IS_PROGRESS_BAR(w)) fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w));
          if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w)) {
            std::string text = gtk_label_get_text(GTK_LABEL(w));
            if (text.find("update") != std::string::npos) label = text;
          }
          if (GTK_IS_CONTAINER(w)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* c = children; c; c = c->next) stack.push_back(GTK_WIDGET(c->data));
            g_list_free(children);
          }
        }
      }
      g_list_free(tops);
    });
    EXPECT_EQ(label, "Downloading update…");
    // Progress is passed as a whole percentage while the bar holds a fraction, so 42 becomes 0.42.
    EXPECT_DOUBLE_EQ(fraction, 0.42);
    updates->showProgress("", 0);
    // A dialog still open when the window closes answers "Later" and frees its caller.
    auto open = std::async(std::launch::async, [&] { return updates->askToInstall("1.2.0", "1.0.0", ""); });
    EXPECT_TRUE(quillet::testing::eventually([&] {
      bool seen = false;
      shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) { seen = visibleMessageDialog() != nullptr; });
      return seen;
    }));
    // The dialog was confirmed open just above, so this quit really meets a waiting caller;
    // open.get() would hang if that caller were not released.
    shell.quit();
    EXPECT_EQ(open.get(), UpdateChoice::Later);
  };
  GtkShell shell(registry, std::move(options));
  ASSERT_TRUE(shell.run());
}

}  // namespace
}  // namespace quillet::gtk
