// The guard below the shell for the app's AI tools: one supervisor, started when the first
// guarded tree or tab needs it; the door through which the tools typed in a tab enter it; and
// what the page is told when this system cannot run it.
#include <cstdlib>

#include "app/App.h"
#include "core/Home.h"
#include "guard/EntryDoor.h"
#include "guard/Supervisor.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SeccompNotify.h"
#include "platform/Trash.h"
#include "terminal/TerminalService.h"

namespace quillet {

namespace {

constexpr const char* kUnavailable = "The guard below the shell is not available on this system: ";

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
    return guard::EntryTab{shell, guardedLaunch().workspace, [this, tab](const std::string& line) {
                             events_.emitPiece("pty:output:" + tab, "\r\n" + line + "\r\n");
                           }};
  });
  if (!door) {
    logLine("the guard cannot be entered from tabs: " + door.error().message);
    return;
  }
  guardDoor_ = std::move(*door);
}

std::shared_ptr<platform::SpawnGuard> App::guardForTree(const std::string& workspace,
                                                        std::function<void(const std::string&)> onLine) {
  std::lock_guard lock(guardMu_);
  startGuardLocked();
  if (!guard_) return nullptr;
  return guard_->guardFor(workspace, std::move(onLine));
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
