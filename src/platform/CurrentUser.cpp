/*
 * Tests the effective user id, not the real one, against 0.
 */
#include "platform/CurrentUser.h"

#include <unistd.h>

namespace quillet::platform {

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace quillet::platform
