// The app's side of a tool entering the guard from a tab: a local socket in a folder only this
// user can enter, and one thread that takes each request (guard/EntryProtocol.h) and adopts the
// listener it carries into the Supervisor, with the tab's workspace and refusal lines.
//
// A request is served only when all of these hold:
//   - the peer runs as this user (SO_PEERCRED);
//   - the descriptor it sent is a seccomp listener;
//   - the tab it names is one of ours, and the peer runs below that tab's shell (the app is then
//     an ancestor of the tree, which reading its callers' memory needs);
//   - the Supervisor takes it.
//
// Ways it ends: the destructor stops the thread (a wake-up ends its wait), joins it, and removes
// the socket file; a request being answered then is finished first. A peer that connects and
// says nothing holds the thread for at most kRequestWaitMs.
//
// Thread rules: open() and the destructor from any one thread; `findTab` and the tab's onLine
// are called on the door's thread (onLine later on the Supervisor's).
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"
#include "guard/Supervisor.h"

namespace quillet::guard {

// What the app knows of one of its tabs.
struct EntryTab {
  pid_t shell = -1;       // the tab's shell
  std::string workspace;  // counts as a user's place for the tree
  GuardLineFn onLine;     // where the tree's refusal lines go
  // The workspace boundary the tree puts on itself (sent with the answer); null: none.
  std::shared_ptr<const platform::LandlockRuleset> boundary;
  std::string boundaryError;  // set when the boundary is due but could not be built: refused
};
using FindTab = std::function<std::optional<EntryTab>(const std::string& tab)>;

// The door's folder: <runtimeDir>/quillet when a runtime folder is set (absolute), else
// <stateHome>/quillet/run, else <home>/.local/state/quillet/run.
std::string entryFolder(const std::string& home, const std::string& runtimeDir, const std::string& stateHome);

class EntryDoor {
 public:
  // A quiet peer may hold the door this long: long enough for a loaded machine, short enough
  // that the next tool in line barely notices.
  static constexpr int kRequestWaitMs = 2000;

  // Opens the door at <folder>/guard-<our pid>.sock, the folder made private (0700) first.
  // `supervisor` must outlive the door. Errors: "<folder>: not a private folder", "mkdir …",
  // "listen …", "eventfd: …".
  static Result<std::unique_ptr<EntryDoor>> open(const std::string& folder, Supervisor& supervisor, FindTab findTab);
  ~EntryDoor();
  EntryDoor(const EntryDoor&) = delete;
  EntryDoor& operator=(const EntryDoor&) = delete;

  const std::string& socketPath() const;

  struct State;

 private:
  explicit EntryDoor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillet::guard
