// Where this platform keeps the user's Trash: the folder the rm wrappers move into and that
// sandboxed AI tools must be able to write. On Linux the freedesktop Trash (files/ holds what
// was deleted, info/ a .trashinfo record for each); on macOS ~/.Trash.
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

std::string trashFolder(const std::string& home);

// Creates the Trash folder (on Linux with files/ and info/) when missing, private to the user.
// Error: "cannot create trash folder: <reason>".
Status ensureTrashFolder(const std::string& home);

}  // namespace quillet::platform
