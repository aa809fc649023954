// The guard below the shell for the app's AI tools: one supervisor, started when the first
// guarded tree or tab needs it; the door through which the tools typed in a tab enter it; the
// workspace boundary each tree gets while the switch is on; and what the page is told when this
// system cannot run them.
#include <cstdlib>

#include "app/App.h"
#include "core/Home.h"
#include "guard/Boundary.h"
#include "guard/EntryDoor.h"
#include "guard/Supervisor.h"
#include "platform/Landlock.h"
#include "platform/ProcessEnvironment.h"
#include "platform/ProcessTable.h"
#include "platform/SeccompNotify.h"
#include "platform/Trash.h"
#include "terminal/TerminalService.h"

namespace quillet {

namespace {

constexpr const char* kUnavailable = "The guard below the shell is not available on this system: ";
constexpr const char* kBoundaryUnavailable =
    "The workspace boundary cannot be enforced by this system's kernel (the text rules still apply): ";

}  // namespace

void App::startGuardLocked() {
  if (guardTried_) return;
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
  if (!guard_) {
    logLine(std::string(kUnavailable) + guardUnavailable_);
    return;
  }
  // Without the door, tools typed in a tab run as they did before the guard (the text
  // guardrails still hold); everything the app starts itself stays guarded.
  const std::string folder = guard::entryFolder(home, platform::getEnv("XDG_RUNTIME_DIR"), platform::getEnv("XDG_STATE_HOME"));
  auto door = guard::EntryDoor::open(folder, *guard_, [this](const std::string& tab) -> std::optional<guard::EntryTab> {
    const pid_t shell = terminal_->ShellPid(tab);
    if (shell <= 0) return std::nullopt;
    const guardrails::GuardedLaunch launch = guardedLaunch();
    guard::EntryTab entry{shell, launch.workspace,
                          [this, tab](const std::string& line) {
                            events_.emitPiece("pty:output:" + tab, "\r\n" + line + "\r\n");
                          },
                          nullptr, ""};
    // A tool typed in a tab is bounded as one its launch command starts: decided now, with the
    // tab's own terminal writable.
    auto boundary = boundaryForTree(launch);
    if (boundary && *boundary) {
      auto terminal = platform::processTerminal(shell);
      auto withTerminal = terminal ? (*boundary)->withAlso(*terminal) : std::unexpected(terminal.error());
      if (withTerminal) {
        entry.boundary = std::make_shared<const platform::LandlockRuleset>(std::move(*withTerminal));
      } else {
        boundary = std::unexpected(withTerminal.error());
      }
    }
    if (!boundary) entry.boundaryError = "the workspace boundary cannot be built: " + boundary.error().message;
    return entry;
  });
  if (!door) {
    logLine("the guard cannot be entered from tabs: " + door.error().message);
    return;
  }
  guardDoor_ = std::move(*door);
}

std::shared_ptr<platform::SpawnGuard> App::guardForTree(const std::string& workspace,
                                                        std::shared_ptr<const platform::LandlockRuleset> boundary,
                                                        std::function<void(const std::string&)> onLine) {
  std::lock_guard lock(guardMu_);
  startGuardLocked();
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

guardrails::GuardEntry App::guardEntryFor(const std::string& tab) {
  std::lock_guard lock(guardMu_);
  startGuardLocked();
  if (!guardDoor_) return {};
  return {guardDoor_->socketPath(), tab};
}

void App::closeGuardDoor() {
  std::unique_ptr<guard::EntryDoor> door;
  {
    std::lock_guard lock(guardMu_);
    door = std::move(guardDoor_);
  }
  door.reset();  // joins its thread outside the lock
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
