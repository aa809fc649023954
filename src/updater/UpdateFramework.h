// The desktop's update framework, built on the self-updater: the "Check for Updates..." menu
// item, a user-initiated check, one background check after start when the user allows it, and
// the dialogs (up to date, a new version with its notes, progress, failure).
//
// A background check that finds a newer version installs it at once while no terminal tab runs
// anything beyond its shell; otherwise the user is asked, and "Later" installs it when the app
// quits. "Skip This Version" keeps that version from being offered by background checks.
//
// Ends: shutdown() stops intake and joins the check in flight (its dialogs return when the
// window closes, its transfer is aborted by the self-updater's shutdown).
//
// Thread rule: any thread; the presenter is only called from the check thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/Result.h"
#include "core/UpdatePresenter.h"
#include "updater/SelfUpdater.h"

namespace quillet::updater {

struct UpdateFrameworkOptions {
  std::string version = {};                          // "dev": not started at start-up
  std::function<bool()> automaticChecks = {};        // the user's preference; absent = on
  std::function<std::string()> skippedVersion = {};  // "" when none
  std::function<void(const std::string& version)> skipVersion = {};
  std::function<bool()> terminalsBusy = {};          // a tab runs more than its shell
};

class UpdateFramework {
 public:
  UpdateFramework(SelfUpdater& updater, UpdateFrameworkOptions options);
  ~UpdateFramework();
  UpdateFramework(const UpdateFramework&) = delete;
  UpdateFramework& operator=(const UpdateFramework&) = delete;

  // Start-up: does nothing in a "dev" build; otherwise starts the framework.
  Status initUpdater(UpdatePresenter* presenter);
  // Starts the framework when it is not running, then begins a user-initiated check.
  Status checkForUpdates(UpdatePresenter* presenter);
  // After the window closed: installs an update the user put off with "Later".
  void installOnQuit();
  void shutdown();

  // Errors of starting.
  static constexpr const char* kNoDesktop = "updates are only available in the desktop app";

 private:
  // `backgroundCheck`: run the automatic check when the preference allows (not when the start
  // comes from a user's check, which follows at once).
  Status start(UpdatePresenter* presenter, bool backgroundCheck);
  void beginCheck(bool background);
  void runCheck(bool background);
  void install(const UpdateInfo& info, UpdatePresenter& presenter);

  SelfUpdater& updater_;
  UpdateFrameworkOptions options_;
  std::mutex mu_;  // guards everything below
  UpdatePresenter* presenter_ = nullptr;
  bool started_ = false;
  bool stopping_ = false;
  std::optional<UpdateInfo> installOnQuit_;
  bool checking_ = false;
  bool userCheckQueued_ = false;  // asked for while another check ran
  std::jthread check_;
};

}  // namespace quillet::updater
