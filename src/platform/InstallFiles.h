// File operations for installing asset trees into the user's home: replacing a file whole while
// keeping its permission bits, and telling whether any directory entry has a name.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/Result.h"

namespace quillet::platform {

// Replaces `path` whole through a temporary file and a rename, so a reader never meets a
// half-written file and a link planted at `path` is replaced, never written through. An existing
// regular file keeps its permission bits; anything else gets `createMode` narrowed by the
// process's file-creation mask. A regular file that already holds `bytes` is left as it is. Errors: "open <path>: Is a directory" for a folder in the way,
// otherwise those of writeFileAtomic.
Status replaceFileKeepingMode(const std::string& path, std::string_view bytes, mode_t createMode);

// True when a directory entry of that name exists, of any kind (a dangling link counts).
bool entryExists(const std::string& path);

}  // namespace quillet::platform
