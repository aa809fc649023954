// File-system facts and whole-file reads and writes.
#pragma once

#include <string>
#include <sys/types.h>

#include "core/Result.h"

namespace quillet::platform {

bool pathExists(const std::string& path);        // anything, links followed
bool isDirectory(const std::string& path);       // links followed
bool isExecutableFile(const std::string& path);  // a non-directory the process may execute

// The whole file. Error text: the system's description, e.g. "open /x: No such file or directory".
Result<std::string> readFile(const std::string& path);
// Everything left to read from the open descriptor. Error: "read <path>: <reason>".
Result<std::string> readAll(int fd, const std::string& path);

// Replaces `path` whole: the bytes go to a temporary file in the same folder, are flushed to
// disk, and the temporary file is renamed over the old one, so readers see the old content or
// the new one, never a torn file. `mode` applies to the new file.
Status writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// Writes every byte to the open descriptor, going on after short writes and interruptions.
// Error: "write <path>: <reason>" (`path` only names the file in the text).
Status writeAll(int fd, std::string_view bytes, const std::string& path);

// Creates the folder and its missing parents; an existing folder is success.
Status makeDirectories(const std::string& path, mode_t mode = 0755);

// A folder only this user may enter: created 0700 with missing parents, or, when it exists,
// checked to be a real folder (not a link) owned by this user and narrowed to 0700.
// Errors: "mkdir <path>: <reason>", "<path>: not a private folder".
Status makePrivateDirectory(const std::string& path);

// strerror-style text for errno.
std::string errnoText(int err);

}  // namespace quillet::platform
