// Bound methods and start-up step of the self-updater and the desktop's update framework.
#include "app/App.h"
#include "core/Strings.h"
#include "setup/SetupService.h"
#include "terminal/ChatInjection.h"
#include "terminal/TerminalService.h"
#include "updater/SelfUpdater.h"
#include "updater/UpdateFramework.h"

namespace quillet {

namespace {
// The user's preference for the background check after start; on unless set to "false".
constexpr const char* kAutomaticChecksKey = "automaticUpdateChecks";
constexpr const char* kSkippedVersionKey = "skippedUpdateVersion";
}  // namespace

void App::makeUpdater() {
  updater::SelfUpdaterOptions options;
  options.version = GetVersion();
  options.baseUrl = options_.updateBaseUrl.empty() ? QUILLET_UPDATE_BASE_URL : options_.updateBaseUrl;
  options.caFile = options_.updateCaFile;
  options.platform = QUILLET_UPDATE_PLATFORM;
  options.publicKey = QUILLET_UPDATE_PUBLIC_KEY;
  options.quit = [this] {
    if (ShellContext* ctx = context()) ctx->quit();
  };
  updater_ = std::make_unique<updater::SelfUpdater>(events_, std::move(options));

  updater::UpdateFrameworkOptions framework;
  framework.version = GetVersion();
  framework.automaticChecks = [this] { return toLower(GetPreference(kAutomaticChecksKey)) != "false"; };
  framework.skippedVersion = [this] { return GetPreference(kSkippedVersionKey); };
  framework.skipVersion = [this](const std::string& version) {
    if (auto saved = SavePreference(kSkippedVersionKey, version); !saved) logLine("update framework: " + saved.error().message);
  };
  framework.terminalsBusy = [this] {
    for (const auto& session : terminal_->SessionsWithPrefix("")) {
      if (!terminal::shellIsIdle(*session)) return true;
    }
    return false;
  };
  updateFramework_ = std::make_unique<updater::UpdateFramework>(*updater_, std::move(framework));
}

void App::startUpdateFrameworkStep() {
  if (auto recovered = updater_->recoverAtStart(); !recovered) logLine("update recovery: " + recovered.error().message);
  ShellContext* ctx = context();
  if (auto started = updateFramework_->initUpdater(ctx ? ctx->updatePresenter() : nullptr); !started) {
    logLine("update framework: " + started.error().message);
  }
}

void App::shutdownUpdater() {
  // Transfers in flight end first; an update put off until quitting then runs on its own.
  updater_->shutdown();
  updateFramework_->shutdown();
  updateFramework_->installOnQuit();
}

Result<updater::UpdateInfo> App::CheckForUpdate() { return updater_->CheckForUpdate(); }

Status App::DownloadAndApplyUpdate(const std::string& url, const std::string& expectedSha256) {
  // Only the desktop app replaces itself; the browser shell may serve a remote user.
  ShellContext* ctx = context();
  if (!ctx || !ctx->updatePresenter()) return fail(updater::UpdateFramework::kNoDesktop);
  return updater_->DownloadAndApplyUpdate(url, expectedSha256);
}

Status App::CheckForUpdates() {
  ShellContext* ctx = context();
  return updateFramework_->checkForUpdates(ctx ? ctx->updatePresenter() : nullptr);
}

}  // namespace quillet
