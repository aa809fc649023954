// What the process table (/proc) says of processes: which belong to a process group, which run
// below a process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/Result.h"

namespace quillet::platform {

// True when a process other than `except` is in process group `group`. A process that cannot be
// read (it ended meanwhile) does not count.
bool groupHasOtherMembers(pid_t group, pid_t except);

// Every process below `root` (its children, theirs, and so on), as the table stands now.
std::vector<pid_t> descendantsOf(pid_t root);

// True when `pid` runs below `ancestor` (a child, a child's child, ...), as the table stands
// now. A process whose parent has ended was handed to another, so it no longer counts.
bool isDescendantOf(pid_t pid, pid_t ancestor);

// The folder the process works in, as the kernel knows it (a shell's `cd` moves it). Error:
// "readlink /proc/<pid>/cwd: <reason>" (the process is gone, or belongs to someone else).
Result<std::string> processFolder(pid_t pid);
// What the process reads as its standard input (a tab's shell: its terminal, "/dev/pts/<n>").
// Error: "readlink /proc/<pid>/fd/0: <reason>".
Result<std::string> processTerminal(pid_t pid);

}  // namespace quillet::platform
