// File operations for installing asset trees into the user's home: writing a file only when it
// differs, replacing a file whole while keeping its permission bits, and telling whether any
// directory entry has a name.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/Result.h"

namespace quillet::platform {

// Writes `path` with writeFileAtomic, unless a plain file there already holds exactly `bytes`
// with `mode`: then nothing is written, so a start of the app costs no disk writes and a program
// watching the file sees no change.
Status writeFileIfChanged(const std::string& path, std::string_view bytes, mode_t mode);

// Replaces `path` whole through a temporary file and a rename, so a reader never meets a
// half-written file and a link planted at `path` is replaced, never written through. An existing
// regular file keeps its permission bits (and is left as it is when it already holds `bytes`);
// anything else gets `createMode` narrowed by the process's file-creation mask.
// Errors: "open <path>: Is a directory" for a folder in the way, otherwise those of
// writeFileAtomic.
Status replaceFileKeepingMode(const std::string& path, std::string_view bytes, mode_t createMode);

// True when a directory entry of that name exists, of any kind (a dangling link counts).
bool entryExists(const std::string& path);

}  // namespace quillet::platform
