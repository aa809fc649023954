// The workspace boundary in the kernel: a Landlock ruleset that lets a process tree read and run
// anything but create, write, remove, rename or empty files only beneath a list of places.
//
// Three system calls (linux/landlock.h), no library. The ruleset is built in the parent, where
// allocation and error texts are fine; the forked child only restricts itself with it. Once a
// process is restricted, everything it starts stays restricted (the domain cannot be left), and
// the kernel refuses an access outside the list with EACCES (EXDEV for a rename or link that
// would carry a file across the boundary).
//
// What each Landlock ABI adds that we use:
//   1 (Linux 5.13): writing, creating and removing files and folders.
//   2 (5.19): moving and linking between folders (REFER); under 1 every such move is refused,
//             even inside the workspace.
//   3 (6.2):  emptying a file by truncate(2)/ftruncate(2) (TRUNCATE); under 2 those calls are not
//             checked (opening with O_TRUNC still is).
// Device ioctls (ABI 5) are not part of the boundary: it is about files, and a tool's terminal
// handling must keep working on whatever device it reopens.
//
// Thread rules: a LandlockRuleset is immutable once built and may be shared by several starts;
// restrictInChild() is async-signal-safe (it runs between fork and exec).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

// The highest Landlock ABI this kernel offers. Error: "Landlock is not available: <reason>"
// (an older kernel: "Function not implemented"; switched off at boot: "Operation not supported").
Result<int> landlockAbi();

// What the boundary cannot do under `abi`, in a sentence for a person; "" when nothing is missing.
std::string landlockShortfall(int abi);

class LandlockRuleset {
 public:
  // Writing, creating, removing, renaming and emptying allowed only beneath `writable`
  // (absolute paths). A folder covers everything inside it; a file (or a device such as
  // /dev/null) gets only writing and emptying itself; a path that does not exist is skipped.
  // Errors: "Landlock is not available: <reason>", "landlock: <reason>",
  // "landlock rule <path>: <reason>".
  static Result<LandlockRuleset> build(std::vector<std::string> writable);

  // The same list with `path` added (a tab's terminal, known only once it is opened).
  Result<LandlockRuleset> withAlso(const std::string& path) const;

  // The paths it was built from, as given (including skipped ones).
  const std::vector<std::string>& writable() const { return writable_; }
  int abi() const { return abi_; }
  int fd() const { return fd_.get(); }

  // What the kernel will answer, told by path (absolute, links resolved; a file system mounted
  // at two places aside), for whoever must decide before it: whether entries may be made,
  // removed or moved in `folder`, and whether `file` may be written or emptied.
  bool allowsEntriesIn(std::string_view folder) const;
  bool allowsWriting(std::string_view file) const;

 private:
  LandlockRuleset(UniqueFd fd, int abi, std::vector<std::string> writable)
      : fd_(std::move(fd)), abi_(abi), writable_(std::move(writable)) {}

  UniqueFd fd_;
  int abi_ = 0;
  std::vector<std::string> writable_;
  std::vector<std::string> folders_;  // the folder rules, links resolved
  std::vector<std::string> files_;    // the file rules, links resolved
};

// In the forked child, before exec: no_new_privs (Landlock requires it of an unprivileged
// caller; it also keeps set-uid programs from escaping) and the ruleset on this process.
// Returns 0, or the errno of what failed.
int restrictInChild(const LandlockRuleset& ruleset) noexcept;
// The same with a ruleset received as a descriptor (a helper handed one by the app).
int restrictSelfWith(int rulesetFd) noexcept;

}  // namespace quillet::platform
