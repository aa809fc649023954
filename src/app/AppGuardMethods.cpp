// The guard below the shell for the app's AI tools: one supervisor, started when the first
// guarded tree needs it; the workspace boundary each tree gets while the switch is on; and what
// the page is told when this system cannot run either.
#include <cstdlib>

#include "app/App.h"
#include "core/Home.h"
#include "guard/Boundary.h"
#include "guard/Supervisor.h"
#include "platform/Landlock.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SeccompNotify.h"
#include "platform/Trash.h"

namespace quillet {

namespace {

constexpr const char* kUnavailable = "The guard below the shell is not available on this system: ";
constexpr const char* kBoundaryUnavailable =
    "The workspace boundary cannot be enforced by this system's kernel (the text rules still apply): ";

}  // namespace

std::shared_ptr<platform::SpawnGuard> App::guardForTree(const std::string& workspace,
                                                        std::shared_ptr<const platform::LandlockRuleset> boundary,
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
  return guard_->guardFor(workspace, std::move(onLine), std::move(boundary));
}

std::vector<guard::WritablePlace> App::boundaryPlaces() const {
  const std::string home = homeDir();
  return guard::writablePlaces({home, platform::getEnv("TMPDIR"), platform::getEnv("XDG_CACHE_HOME"),
                                home.empty() ? "" : platform::trashFolder(home)});
}

Result<std::shared_ptr<const platform::LandlockRuleset>> App::boundaryForTree(const guardrails::GuardedLaunch& launch) {
  if (!launch.workspaceOnly || launch.workspace.empty()) return nullptr;
  {
    std::lock_guard lock(guardMu_);
    if (!boundaryTried_) {
      boundaryTried_ = true;
      if (auto abi = platform::landlockAbi(); !abi) {
        boundaryUnavailable_ = abi.error().message;
        // Said once; the text rules go on as before.
        logLine(kBoundaryUnavailable + boundaryUnavailable_);
      }
    }
    if (!boundaryUnavailable_.empty()) return nullptr;
  }
  auto built = guard::buildBoundary(launch.workspace, boundaryPlaces());
  if (!built) return fail("workspace boundary", built.error());
  return std::make_shared<const platform::LandlockRuleset>(std::move(*built));
}

guard::BoundaryInfo App::GetBoundaryInfo() {
  guard::BoundaryInfo info;
  info.places = guard::shownPlaces(boundaryPlaces(), homeDir());
  if (auto abi = platform::landlockAbi(); !abi) {
    info.unavailable = kBoundaryUnavailable + abi.error().message;
  } else {
    info.shortfall = platform::landlockShortfall(*abi);
  }
  return info;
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
