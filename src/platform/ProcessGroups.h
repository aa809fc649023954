// Which processes belong to a process group, read from the process table (/proc).
#pragma once

#include <sys/types.h>

namespace quillet::platform {

// True when a process other than `except` is in process group `group`. A process that cannot be
// read (it ended meanwhile) does not count.
bool groupHasOtherMembers(pid_t group, pid_t except);

}  // namespace quillet::platform
