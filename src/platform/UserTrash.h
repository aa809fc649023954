// Where this platform keeps the user's Trash: the folder the guardrails' fallback move writes
// into, and which sandboxed AI tools must be allowed to write.
#pragma once

#include <string>

namespace quillet::platform {

// Linux: the freedesktop home Trash, $XDG_DATA_HOME/Trash when that is an absolute path, else
// <home>/.local/share/Trash (holding files/ and info/). macOS: <home>/.Trash.
std::string userTrashDir(const std::string& home);

}  // namespace quillet::platform
