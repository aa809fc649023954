// Whether a queue of installs needs the administrator password before it starts, so the page
// asks for it exactly when an install will run under sudo and never when nothing will.
#pragma once

#include <string>
#include <vector>

#include "platform/SetupPlatform.h"

namespace quillet::setup {

// True when some id's queued command on `platform` validates a sudo password (the install
// queue's own rule, asked with a non-empty password), unless the process already runs as root,
// where sudo needs none.
bool installNeedsPassword(const std::vector<std::string>& ids, bool runningAsRoot,
                          const platform::SetupPlatform& platform);

}  // namespace quillet::setup
