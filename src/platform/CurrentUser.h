// Facts about the user the application runs as.
#pragma once

namespace quillet::platform {

// True when the process runs with the superuser's effective id: sudo is then never needed.
bool runningAsRoot();

}  // namespace quillet::platform
