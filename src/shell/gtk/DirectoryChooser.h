// The native folder chooser, shown modally over the window without blocking the loop.
//
// Thread rule: open() on the loop thread; `done` runs there too, exactly once, with the chosen
// folder or "" when the user cancels.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace quillet::gtk {

class DirectoryChooser {
 public:
  static void open(GtkWindow* parent, const std::string& title, std::function<void(std::string)> done);
};

}  // namespace quillet::gtk
