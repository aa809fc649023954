// Looking into a process that waits on a trapped call: its memory (for a path argument), its
// working folder and open descriptors (to make a relative path absolute). Reading another
// process's memory needs ptrace access: the app is an ancestor of every guarded tree, which is
// what Yama's restricted ptrace scope asks for.
//
// Every answer may be stale the moment it is given (the caller's pid can die and be reused):
// callers re-check that the call still waits after using these.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

// The NUL-terminated string at `address` in `pid`, at most `limit` bytes before the NUL.
// Errors: "path too long", "cannot read the caller's memory: <reason>".
Result<std::string> readCallerString(pid_t pid, std::uint64_t address, std::size_t limit);

// The folder `dirfd` names for `pid` (AT_FDCWD: its working folder), as an absolute path.
// Errors: "cannot resolve the caller's folder: <reason>", "the caller's folder was removed".
Result<std::string> callerFolder(pid_t pid, int dirfd);

// The absolute path a path argument of `pid` names: the string at `address`, relative to
// `dirfd` unless absolute, with every link in its folders resolved (and in its last element too
// with `followLast`). "" for an empty string (the call fails by itself). Errors: those of
// readCallerString and callerFolder.
Result<std::string> resolveCallerPath(pid_t pid, int dirfd, std::uint64_t address, bool followLast);

// The path of the file behind descriptor `fd` of `pid`, and a descriptor of our own on it
// (read only). Errors: "cannot resolve the caller's file: <reason>".
struct CallerFile {
  std::string path;  // may end in " (deleted)"
  UniqueFd fd;
};
Result<CallerFile> openCallerFile(pid_t pid, int fd);

}  // namespace quillet::platform
