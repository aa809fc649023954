// The window's menu bar: an application menu ("Hide quillet", "Show All", "Quit quillet";
// "Check for Updates..." once the update framework runs), an "Edit" menu acting on the page,
// and a "Window" menu.
//
// This desktop has no application-wide hide, so the application menu's items act on the one
// window: hide minimises it, show all brings it back. A Mac's "Hide Others" has no meaning
// here and is left out.
// Accelerators avoid plain Ctrl+letter keys: the page hosts terminals, where Ctrl+C, Ctrl+V
// or Ctrl+H must reach the shell, so the menu uses the terminal convention Ctrl+Shift+letter.
//
// Thread rule: loop thread only.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillet::gtk {

class MenuBar {
 public:
  // Adds the actions ("app.quit", "app.copy", ...) to `app` and sets the menu bar. `window`
  // and `view` must stay alive as long as `app` can activate actions; the owner quits the
  // application before destroying them. `quit` ends the loop.
  MenuBar(GtkApplication* app, GtkWindow* window, WebKitWebView* view, const std::string& appName,
          std::function<void()> quit);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // Puts "Check for Updates..." into the application menu after "Hide quillet" and a
  // separator, once however often it is called; `onCheck` runs when the user picks it.
  void installUpdateItem(std::function<void()> onCheck);

  void hide();
  void showAll();
  void quit();
  void editingCommand(const char* command);
  void minimize();
  void zoom();

 private:
  GtkApplication* app_;
  GMenu* appMenu_;     // owned (a reference kept for the update item)
  GMenu* visibility_;  // the application menu's first section, likewise
  std::function<void()> onCheckForUpdates_;
  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void()> quit_;
};

}  // namespace quillet::gtk
