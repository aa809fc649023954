// Moving whole folders in one step, for replacing an installed program while it runs.
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

// Swaps what `a` and `b` name in one atomic step (renameat2 with RENAME_EXCHANGE): a reader
// sees either both old or both new, never a missing one. Both must exist on one file system.
// Result: true when swapped, false when this file system or kernel cannot exchange (the caller
// then falls back to two renames). Error: "exchange <a> <b>: <reason>".
Result<bool> exchangePaths(const std::string& a, const std::string& b);

// rename(2). Error: "rename <from> <to>: <reason>".
Status renamePath(const std::string& from, const std::string& to);

// Removes the path and everything below it; links are removed, never followed. Nothing there
// is success. Error: "remove <path>: <reason>".
Status removeTree(const std::string& path);

// Whether this user may create and remove entries in the folder (write and search rights).
bool isWritableFolder(const std::string& path);

// Whether the path (links followed) belongs to this process's user.
bool isOwnedByUser(const std::string& path);

}  // namespace quillet::platform
