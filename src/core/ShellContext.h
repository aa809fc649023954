// What the running shell (desktop window or browser shell) offers the application once it has
// started: event delivery to the page, the directory chooser, quitting and, on the desktop, the
// update framework's menu item and dialogs.
#pragma once

#include <string>

#include "core/EventSink.h"
#include "core/Result.h"
#include "core/UpdatePresenter.h"

namespace quillet {

class ShellContext {
 public:
  virtual ~ShellContext() = default;

  // Thread rule: any thread.
  virtual EventSink& events() = 0;

  // Opens the shell's directory chooser and waits for the user. Returns "" when the user
  // cancels. Thread rule: any thread except the shell's loop thread.
  virtual Result<std::string> chooseDirectory(const std::string& title) = 0;

  // Ends the shell's loop; shutdown follows. Thread rule: any thread.
  virtual void quit() = 0;

  // The menu item and dialogs of the update framework; null in a shell without them.
  virtual UpdatePresenter* updatePresenter() { return nullptr; }
};

}  // namespace quillet
