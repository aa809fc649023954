// The guard below the shell for the app's AI tools: one supervisor, started when the first
// guarded tree needs it, and what the page is told when this system cannot run it.
#include <cstdlib>

#include "app/App.h"
#include "core/Home.h"
#include "guard/Supervisor.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SeccompNotify.h"
#include "platform/Trash.h"

namespace quillet {

namespace {

constexpr const char* kUnavailable = "The guard below the shell is not available on this system: ";

}  // namespace

std::shared_ptr<platform::SpawnGuard> App::guardForTree(const std::string& workspace,
                                                        std::function<void(const std::string&)> onLine) {
  std::lock_guard lock(guardMu_);
  if (!guardTried_) {
    guardTried_ = true;
    const std::string home = homeDir();
    guard::SupervisorOptions options;
    options.trash = platform::userTrashFolders(home);
    options.places = guard::defaultPlaces(home, platform::getEnv("XDG_CACHE_HOME"));
    options.places.trash = platform::trashFolder(home);
    if (home.empty()) {
      guardUnavailable_ = "the home folder is not known";
    } else if (auto trash = platform::ensureTrashFolder(home); !trash) {
      guardUnavailable_ = trash.error().message;
    } else if (auto started = guard::Supervisor::start(std::move(options)); !started) {
      guardUnavailable_ = started.error().message;
    } else {
      guard_ = std::move(*started);
    }
    // Said once; the text guardrails go on as before.
    if (!guard_) logLine(std::string(kUnavailable) + guardUnavailable_);
  }
  if (!guard_) return nullptr;
  return guard_->guardFor(workspace, std::move(onLine));
}

std::string App::GetGuardStatus() {
  {
    std::lock_guard lock(guardMu_);
    if (guardTried_) return guardUnavailable_.empty() ? "" : kUnavailable + guardUnavailable_;
  }
  if (auto supported = platform::seccompNotifySupported(); !supported) return kUnavailable + supported.error().message;
  return "";
}

}  // namespace quillet
