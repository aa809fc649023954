// Small path operations beyond whole-file reads and writes: status with a distinction between
// "absent" and "could not tell", exclusive creation, removal and directory reading.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/Result.h"

namespace quillet::platform {

// True when something exists at `path` (links followed), false when nothing does (ENOENT or
// ENOTDIR). Any other failure is an error: "stat <path>: <reason>".
Result<bool> checkExists(const std::string& path);

// Creates `path` with `bytes` only if nothing is there yet, so a file that appeared since the
// caller looked is never replaced. Result: true when written, false when the path was taken.
// Errors: "open <path>: <reason>", "write <path>: <reason>".
Result<bool> createFileExclusive(const std::string& path, std::string_view bytes, mode_t mode);

// The absolute path with every link resolved (realpath). Error: "realpath <path>: <reason>".
Result<std::string> canonicalPath(const std::string& path);

// Removes the file. Error: "remove <path>: <reason>" (also when it does not exist).
Status removeFile(const std::string& path);

struct DirectoryEntry {
  std::string name;
  bool isDir = false;  // the entry itself; a link to a directory is not a directory
};

// Every entry except "." and "..", in the order the system gives them.
// Error: "open <path>: <reason>".
Result<std::vector<DirectoryEntry>> readDirectory(const std::string& path);

}  // namespace quillet::platform
