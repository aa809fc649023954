// What a desktop shell shows for the app's own update framework: the "Check for Updates..."
// menu item and the update dialogs. The browser shell has none.
//
// Thread rule: every method may be called from any thread except the shell's loop thread; each
// returns once the shell has done it (a dialog: once the user answered, or the window closed).
#pragma once

#include <functional>
#include <string>

namespace quillet {

enum class UpdateChoice { Install, Later, Skip };

class UpdatePresenter {
 public:
  virtual ~UpdatePresenter() = default;
  // Puts "Check for Updates..." into the application menu, after a separator, once however
  // often it is called; `onCheck` runs on the loop thread when the user picks it. True when in place.
  virtual bool installMenuItem(std::function<void()> onCheck) = 0;
  virtual void showUpToDate(const std::string& currentVersion) = 0;
  // "Install and Relaunch", "Later" or "Skip This Version"; Later when the window closed.
  virtual UpdateChoice askToInstall(const std::string& version, const std::string& currentVersion,
                                    const std::string& releaseNotes) = 0;
  // Shows (or updates) the progress window; a phase of "" closes it.
  virtual void showProgress(const std::string& phase, int progress) = 0;
  virtual void showFailure(const std::string& message) = 0;
};

}  // namespace quillet
