// The update framework's dialogs over the window: up to date, a new version (release notes as
// plain text; "Install and Relaunch", "Later", "Skip This Version"), progress and failure.
//
// Thread rule: loop thread only. Each `done` runs there exactly once: when the user answers,
// or with the "closed" answer when the window goes first.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "core/UpdatePresenter.h"

namespace quillet::gtk {

class UpdateDialogs {
 public:
  explicit UpdateDialogs(GtkWindow* window) : window_(window) {}
  ~UpdateDialogs();
  UpdateDialogs(const UpdateDialogs&) = delete;
  UpdateDialogs& operator=(const UpdateDialogs&) = delete;

  void showUpToDate(const std::string& currentVersion, std::function<void()> done);
  void askToInstall(const std::string& version, const std::string& currentVersion, const std::string& releaseNotes,
                    std::function<void(UpdateChoice)> done);
  void showFailure(const std::string& message, std::function<void()> done);
  // Opens or updates the progress window; phase "" closes it.
  void showProgress(const std::string& phase, int progress);

  // Response ids of the new-version dialog's buttons.
  static constexpr int kInstall = 1;
  static constexpr int kLater = 2;
  static constexpr int kSkip = 3;

 private:
  GtkWindow* window_;
  GtkWidget* progressWindow_ = nullptr;
  GtkWidget* progressBar_ = nullptr;
  GtkWidget* progressLabel_ = nullptr;
};

}  // namespace quillet::gtk
