/*
 * Builds the application's menu model and the actions behind it, then carries each activation out
 * on the one window or its web view. Menu items and accelerators know only action names such as
 * app.copy; GTK looks the name up in the application's action map and calls the matching handler,
 * which gets the MenuBar back from the user data. The constructor sets up the whole bar, and the
 * update item is spliced into the live model later, which is why two of the menus stay referenced.
 */
#include "shell/gtk/MenuBar.h"

#include <array>
#include <string_view>

namespace quillet::gtk {

namespace {

MenuBar* self(gpointer data) { return static_cast<MenuBar*>(data); }

void onHide(GSimpleAction*, GVariant*, gpointer d) { self(d)->hide(); }
void onShowAll(GSimpleAction*, GVariant*, gpointer d) { self(d)->showAll(); }
void onQuit(GSimpleAction*, GVariant*, gpointer d) { self(d)->quit(); }
void onUndo(GSimpleAction*, GVariant*, gpointer d) { self(d)->editingCommand(WEBKIT_EDITING_COMMAND_UNDO); }
void onRedo(GSimpleAction*, GVariant*, gpointer d) { self(d)->editingCommand(WEBKIT_EDITING_COMMAND_REDO); }
void onCut(GSimpleAction*, GVariant*, gpointer d) { self(d)->editingCommand(WEBKIT_EDITING_COMMAND_CUT); }
void onCopy(GSimpleAction*, GVariant*, gpointer d) { self(d)->editingCommand(WEBKIT_EDITING_COMMAND_COPY); }
void onPaste(GSimpleAction*, GVariant*, gpointer d) { self(d)->editingCommand(WEBKIT_EDITING_COMMAND_PASTE); }
void onSelectAll(GSimpleAction*, GVariant*, gpointer d) {
  self(d)->editingCommand(WEBKIT_EDITING_COMMAND_SELECT_ALL);
}
void onMinimize(GSimpleAction*, GVariant*, gpointer d) { self(d)->minimize(); }
void onZoom(GSimpleAction*, GVariant*, gpointer d) { self(d)->zoom(); }

// Names stand here without the "app." prefix, which GTK adds for actions in the application's own
// map. The null parameter type and state make them plain commands that carry no value.
const std::array<GActionEntry, 11> kActions = {{
    {"hide", onHide, nullptr, nullptr, nullptr, {}},
    {"show-all", onShowAll, nullptr, nullptr, nullptr, {}},
    {"quit", onQuit, nullptr, nullptr, nullptr, {}},
    {"undo", onUndo, nullptr, nullptr, nullptr, {}},
    {"redo", onRedo, nullptr, nullptr, nullptr, {}},
    {"cut", onCut, nullptr, nullptr, nullptr, {}},
    {"copy", onCopy, nullptr, nullptr, nullptr, {}},
    {"paste", onPaste, nullptr, nullptr, nullptr, {}},
    {"select-all", onSelectAll, nullptr, nullptr, nullptr, {}},
    {"minimize", onMinimize, nullptr, nullptr, nullptr, {}},
    {"zoom", onZoom, nullptr, nullptr, nullptr, {}},
}};

// The list must end in null; it replaces whatever accelerators the action had.
void setAccel(GtkApplication* app, const char* action, const char* accel) {
  const char* accels[] = {accel, nullptr};
  gtk_application_set_accels_for_action(app, action, accels);
}

void addItem(GMenu* menu, const std::string& label, const char* action) {
  g_menu_append(menu, label.c_str(), action);
}

}  // namespace

MenuBar::MenuBar(GtkApplication* app, GtkWindow* window, WebKitWebView* view, const std::string& appName,
                 std::function<void()> quit)
    : app_(app), window_(window), view_(view), quit_(std::move(quit)) {
  g_action_map_add_action_entries(G_ACTION_MAP(app), kActions.data(), static_cast<gint>(kActions.size()), this);

  GMenu* bar = g_menu_new();

  // Application menu; the separator before Quit is a section break.
  GMenu* appMenu = g_menu_new();
  // installUpdateItem takes the hide item from index 0 of this section, so that item must stay
  // first.
  GMenu* visibility = g_menu_new();
  addItem(visibility, "Hide " + appName, "app.hide");
  // No "Hide Others": a GTK desktop has no hiding of other applications to offer.
  addItem(visibility, "Show All", "app.show-all");
  GMenu* quitting = g_menu_new();
  addItem(quitting, "Quit " + appName, "app.quit");
  g_menu_append_section(appMenu, nullptr, G_MENU_MODEL(visibility));
  g_menu_append_section(appMenu, nullptr, G_MENU_MODEL(quitting));
  g_menu_append_submenu(bar, appName.c_str(), G_MENU_MODEL(appMenu));

  GMenu* edit = g_menu_new();
  GMenu* history = g_menu_new();
  addItem(history, "Undo", "app.undo");
  addItem(history, "Redo", "app.redo");
  GMenu* clipboard = g_menu_new();
  addItem(clipboard, "Cut", "app.cut");
  addItem(clipboard, "Copy", "app.copy");
  addItem(clipboard, "Paste", "app.paste");
  addItem(clipboard, "Select All", "app.select-all");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(history));
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(clipboard));
  g_menu_append_submenu(bar, "Edit", G_MENU_MODEL(edit));

  GMenu* windowMenu = g_menu_new();
  addItem(windowMenu, "Minimize", "app.minimize");
  addItem(windowMenu, "Zoom", "app.zoom");
  g_menu_append_submenu(bar, "Window", G_MENU_MODEL(windowMenu));

  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  appMenu_ = G_MENU(g_object_ref(appMenu));
  visibility_ = G_MENU(g_object_ref(visibility));
  // The bar holds its submenus and sections, and the application holds the bar, so the local
  // references can go; the two kept above are extra ones.
  for (GMenu* m : {bar, appMenu, visibility, quitting, edit, history, clipboard, windowMenu}) g_object_unref(m);

  setAccel(app, "app.quit", "<Primary><Shift>q");
  setAccel(app, "app.cut", "<Primary><Shift>x");
  setAccel(app, "app.copy", "<Primary><Shift>c");
  setAccel(app, "app.paste", "<Primary><Shift>v");
  setAccel(app, "app.minimize", "<Primary><Shift>m");
}

MenuBar::~MenuBar() {
  g_object_unref(appMenu_);
  g_object_unref(visibility_);
}

// The callback is replaced on each call, but the menu is changed only on the first: the action's
// presence in the map marks that as done.
void MenuBar::installUpdateItem(std::function<void()> onCheck) {
  onCheckForUpdates_ = std::move(onCheck);
  if (g_action_map_lookup_action(G_ACTION_MAP(app_), "check-for-updates")) return;
  GSimpleAction* action = g_simple_action_new("check-for-updates", nullptr);
  // Reads the stored callback at activation, so a later installUpdateItem call takes effect
  // without reconnecting.
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
                     auto* bar = self(d);
                     if (bar->onCheckForUpdates_) bar->onCheckForUpdates_();
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
  g_object_unref(action);
  // "Hide quillet" keeps a section of its own; the item opens the next one, so a separator
  // stands between them: Hide quillet | Check for Updates..., Show All | Quit.
  GMenu* head = g_menu_new();
  // Copies the item's label and action out of the section, so it has to come before the removal
  // below.
  GMenuItem* first = g_menu_item_new_from_model(G_MENU_MODEL(visibility_), 0);
  g_menu_append_item(head, first);
  g_object_unref(first);
  g_menu_remove(visibility_, 0);
  // The section has gone from [Hide, Show All] to [Show All] and now becomes [Check for
  // Updates..., Show All]; putting head in front gives the application menu three sections.
  g_menu_prepend(visibility_, "Check for Updates...", "app.check-for-updates");
  g_menu_prepend_section(appMenu_, nullptr, G_MENU_MODEL(head));
  g_object_unref(head);
}

void MenuBar::hide() { gtk_window_iconify(window_); }

// Restoring alone need not raise the window; present also brings it forward and asks for focus.
void MenuBar::showAll() {
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void MenuBar::quit() { quit_(); }

void MenuBar::editingCommand(const char* command) { webkit_web_view_execute_editing_command(view_, command); }

void MenuBar::minimize() { gtk_window_iconify(window_); }

// Asks the window for its present state rather than keeping a flag, because the user can also
// maximise it through the window manager.
void MenuBar::zoom() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

}  // namespace quillet::gtk
