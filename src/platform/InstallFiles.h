// File operations for installing asset trees into the user's home: rewriting a file in place
// (so its permission bits survive), telling whether any directory entry has a name, and the
// process's working directory.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/Result.h"

namespace quillet::platform {

// Truncates and rewrites `path` in place, keeping the permission bits of an existing file; a new
// file is created with `createMode` (narrowed by the process's file-creation mask).
// Errors: "open <path>: <reason>", "write <path>: <reason>".
Status writeFileInPlace(const std::string& path, std::string_view bytes, mode_t createMode);

// True when a directory entry of that name exists, of any kind (a dangling link counts).
bool entryExists(const std::string& path);

// The process's current working directory. Error: "getwd: <reason>".
Result<std::string> currentDirectory();

}  // namespace quillet::platform
