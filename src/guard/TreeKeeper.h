// What one guarded tree has put in the Trash, so that a recursive removal ends as one entry per
// top folder removed.
//
// A removal makes an entry for the item itself, unless an entry already holds a folder the item
// is inside (then the item joins it at its place). Removing a folder (which only succeeds once
// it is empty) gathers the entries of what was directly inside it into the folder's entry: a
// depth-first `rm -rf d`, `git clean` or `shutil.rmtree` first makes entries for the deepest
// items and ends with one entry "d" holding the whole tree as it was. Restoring that entry puts
// the tree back whole.
//
// Thread rules: used by the supervisor's thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/Result.h"
#include "platform/Trash.h"
#include "platform/TrashKeep.h"

namespace quillet::guard {

class TreeKeeper {
 public:
  TreeKeeper(platform::TrashFolders trash, std::int64_t startNs, std::uint64_t copyLimit);

  // Made by this tree after it started (a file system without birth times: never).
  bool isOwn(const platform::FileFacts& facts) const;
  // Whether an entry of this tree holds something that was directly inside `folder`.
  bool holdsChildrenOf(const std::string& folder) const;

  // Before `path` (absolute, resolved) is removed or replaced: its bytes go to the Trash (a
  // hard link when possible). Errors: the reason, e.g. "cannot write to the Trash: No space
  // left on device", "larger than <n> bytes".
  Status beforeRemove(const std::string& path, const platform::FileFacts& facts);

  // Before `path` is emptied or shortened: a copy (never a link: the data is about to go),
  // once per file per tree. `fd` ≥ 0 reads through that descriptor instead of the path.
  Status beforeTruncate(const std::string& path, const platform::FileFacts& facts, int fd);

 private:
  std::string entryFolderHolding(const std::string& path, std::string& relative) const;

  platform::TrashFolders trash_;
  std::int64_t startNs_;
  std::uint64_t copyLimit_;
  std::map<std::string, std::string> entries_;  // removed item's path → its entry's name
  std::set<std::pair<dev_t, ino_t>> copied_;    // files already copied before a truncation
};

}  // namespace quillet::guard
