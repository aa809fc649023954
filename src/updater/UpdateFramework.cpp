/*
 * Runs update checks on a background thread, one at a time, and carries each result through to a
 * dialog, an install or a note for quitting. Both entry points pass through start(), which sets up
 * the presenter once, and then beginCheck(), which owns the thread. The thread loops over
 * runCheck() while a user's request is queued. mu_ guards the shared state but is released during
 * the check, the dialogs and the install.
 */
#include "updater/UpdateFramework.h"

namespace quillet::updater {

UpdateFramework::UpdateFramework(SelfUpdater& updater, UpdateFrameworkOptions options)
    : updater_(updater), options_(std::move(options)) {}

UpdateFramework::~UpdateFramework() { shutdown(); }

void UpdateFramework::shutdown() {
  // Declared outside the locked block so that its destructor joins after mu_ is released. The
  // check thread needs mu_ to finish, so joining under the lock would deadlock.
  std::jthread running;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    running = std::move(check_);
  }
}

Status UpdateFramework::initUpdater(UpdatePresenter* presenter) {
  if (options_.version == "dev") return ok();
  return start(presenter, true);
}

Status UpdateFramework::checkForUpdates(UpdatePresenter* presenter) {
  if (auto started = start(presenter, false); !started) return started;
  beginCheck(false);
  return ok();
}

Status UpdateFramework::start(UpdatePresenter* presenter, bool backgroundCheck) {
  bool background = false;
  {
    // The presenter is called outside the lock: it waits for the window's loop, which may be
    // calling beginCheck from the menu item at that moment.
    std::lock_guard lock(mu_);
    if (started_) {
      // Once started, the first presenter stays in use and the argument is ignored, even when
      // null.
      presenter = presenter_;
    } else {
      if (!presenter) return fail(kNoDesktop);
      // An app that cannot replace itself says so now, not after a download.
      if (auto folder = updater_.updatableInstallFolder(); !folder) return std::unexpected(folder.error());
      presenter_ = presenter;
      started_ = true;
      background = backgroundCheck && (!options_.automaticChecks || options_.automaticChecks());
    }
  }
  presenter->installMenuItem([this] { beginCheck(false); });
  if (background) beginCheck(true);
  return ok();
}

void UpdateFramework::beginCheck(bool background) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  if (checking_) {
    // Several user requests during one check collapse into a single further check; a background
    // request is dropped.
    if (!background) userCheckQueued_ = true;
    return;
  }
  checking_ = true;
  // Joined at the end of this function with mu_ still held. That cannot deadlock: the old thread
  // cleared checking_ in its last locked section and takes mu_ no more.
  std::jthread previous = std::move(check_);  // already finished: checking_ was false
  check_ = std::jthread([this, background] {
    bool nextBackground = background;
    for (;;) {
      runCheck(nextBackground);
      std::lock_guard again(mu_);
      if (!userCheckQueued_ || stopping_) {
        checking_ = false;
        return;
      }
      userCheckQueued_ = false;
      nextBackground = false;
    }
  });
}

void UpdateFramework::runCheck(bool background) {
  UpdatePresenter* presenter;
  {
    std::lock_guard lock(mu_);
    presenter = presenter_;
  }
  auto info = updater_.CheckForUpdate();
  if (!info) {
    // A background check fails quietly; the user asked for this one.
    if (!background) presenter->showFailure(info.error().message);
    return;
  }
  if (!info->available) {
    if (!background) presenter->showUpToDate(info->currentVersion);
    return;
  }
  // A user's own check still offers a skipped version.
  if (background && options_.skippedVersion && options_.skippedVersion() == info->version) return;
  if (background && !(options_.terminalsBusy && options_.terminalsBusy())) {
    install(*info, *presenter);
    return;
  }
  switch (presenter->askToInstall(info->version, info->currentVersion, info->releaseNotes)) {
    case UpdateChoice::Install:
      install(*info, *presenter);
      break;
    case UpdateChoice::Skip:
      if (options_.skipVersion) options_.skipVersion(info->version);
      break;
    case UpdateChoice::Later:
      if (background) {
        std::lock_guard lock(mu_);
        installOnQuit_ = *info;
      }
      break;
  }
}

void UpdateFramework::install(const UpdateInfo& info, UpdatePresenter& presenter) {
  auto done = updater_.DownloadAndApplyUpdate(
      info.url, info.sha256, [&presenter](const std::string& phase, int progress) { presenter.showProgress(phase, progress); });
  if (!done) {
    presenter.showProgress("", 0);
    presenter.showFailure(done.error().message);
  }
}

void UpdateFramework::installOnQuit() {
  std::optional<UpdateInfo> pending;
  {
    std::lock_guard lock(mu_);
    pending = std::move(installOnQuit_);
    // A moved-from optional still holds a value, so without the reset a second call would install
    // from emptied strings.
    installOnQuit_.reset();
  }
  if (pending) static_cast<void>(updater_.installOnly(pending->url, pending->sha256));
}

}  // namespace quillet::updater
