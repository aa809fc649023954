// Starting a program that must outlive this process (a browser, the relaunch helper after an
// update): it runs in a session of its own, re-parented at once, never our zombie, with its
// standard streams on /dev/null.
#pragma once

#include <string>
#include <vector>

#include "core/Result.h"

namespace quillet::platform {

// `argv[0]` is the program's path; the arguments travel as arguments, never as shell text.
// Error: the start failure.
Status startDetached(const std::vector<std::string>& argv);

}  // namespace quillet::platform
