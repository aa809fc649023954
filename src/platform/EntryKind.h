// What a directory entry is without following a link, and removals that never follow one. For
// code that must tell the user's own files and links apart from the ones it manages.
#pragma once

#include <string>
#include <sys/types.h>

#include "core/Result.h"

namespace quillet::platform {

enum class EntryKind { Absent, Directory, File, Link, Other };

struct EntryInfo {
  EntryKind kind = EntryKind::Absent;
  mode_t permissions = 0;  // permission bits of a file or directory
};

// The entry itself (lstat). Absent covers ENOENT and ENOTDIR; any other failure is an error:
// "stat <path>: <reason>".
Result<EntryInfo> entryInfo(const std::string& path);

// Unlinks a file or link; one that is already gone is success. Error: "remove <path>: <reason>".
Status removeEntry(const std::string& path);

// Removes the directory when it is empty. Result: true when it is gone (or was never there),
// false when it still holds something. Error: "remove <path>: <reason>".
Result<bool> removeDirectoryIfEmpty(const std::string& path);

// Creates one directory; an existing directory (not a link to one) is success.
// Error: "mkdir <path>: <reason>".
Status makeDirectory(const std::string& path, mode_t mode = 0755);

}  // namespace quillet::platform
