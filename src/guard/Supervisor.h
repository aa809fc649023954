// The guard below the shell: one thread that answers the trapped calls of every guarded process
// tree (platform/SeccompNotify.h), deciding from a table of handlers per kind of call:
//   - anything inside the Trash: EPERM (emptying it stays a person's act);
//   - a protected system location: EACCES, with the line "quillet: system files are protected:
//     <path>";
//   - a file that existed before the tree started, in a user's place: a copy is kept in the
//     Trash first (TreeKeeper), then the call goes on;
//   - the tree's own files and scratch places (/tmp, /proc, /dev, caches): the call goes on;
//   - outside the tree's workspace boundary, when it has one: EACCES, as the kernel would answer
//     next (nothing is kept for a removal that will not happen);
//   - a call that cannot be checked or whose file cannot be kept: EPERM and a line; never a
//     crash, never a lost file.
// The caller's memory is read, then the call's id is checked once more before anything is done
// (the pid may have died and been reused meanwhile).
//
// Ways it ends: the destructor stops the thread (an event wakes its wait) and joins it, then
// closes every listener — from then on every trapped call of those trees fails with ENOSYS
// ("fail closed"). A tree whose last process has exited is dropped by the thread itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Result.h"
#include "guard/GuardPlaces.h"
#include "platform/Spawn.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"

namespace quillet::guard {

struct SupervisorOptions {
  platform::TrashFolders trash;
  GuardPlaces places;  // places.trash is the Trash folder
  // Above this a file is not copied (the call is refused instead): the supervisor must never
  // hold a call for long. 256 MiB copies in well under a second on a local disk.
  std::uint64_t copyLimit = 256ULL << 20;
};

// Gets one line for the person ("quillet: ..."), on the supervisor's thread.
using GuardLineFn = std::function<void(const std::string& line)>;

class Supervisor {
 public:
  // Errors: the kernel's lack of the feature ("seccomp user notification is not available:
  // <reason>"), "cannot build the guard filter: <reason>", "guard: <reason>".
  static Result<std::unique_ptr<Supervisor>> start(SupervisorOptions options);
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // A guard for one new tree: set it on a SpawnSpec. The tree's start (what counts as its own
  // files) is now. `workspace` counts as a user's place even inside a scratch folder; `onLine`
  // gets the tree's refusal lines (may be empty). With the tree's workspace `boundary` (set on
  // the same SpawnSpec), a call the boundary will refuse is refused here first with the same
  // EACCES, so nothing is kept for a removal that never happens. Any thread.
  std::shared_ptr<platform::SpawnGuard> guardFor(const std::string& workspace, GuardLineFn onLine,
                                                 std::shared_ptr<const platform::LandlockRuleset> boundary = nullptr);

  // Serves a tree that put the filter on itself and sent its listener here (a tool started in
  // a tab re-entering the guard). The tree's start is now. Error: "the guard is not running".
  // Any thread.
  // With the tree's `boundary` (which the tree puts on itself), as guardFor.
  Status adoptListener(platform::UniqueFd listener, const std::string& workspace, GuardLineFn onLine,
                       std::shared_ptr<const platform::LandlockRuleset> boundary = nullptr);

  // Trees still being served. Any thread.
  std::size_t treeCount() const;

  struct State;

 private:
  explicit Supervisor(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace quillet::guard
