// Opens an address in the user's browser through the desktop's opener (`xdg-open`, looked up
// by name on PATH), started in a session of its own and not waited for: the browser outlives
// the call and, if need be, the application.
//
// Errors: "exec: \"xdg-open\": executable file not found in $PATH", or the start failure.
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

Status openUrl(const std::string& url);

}  // namespace quillet::platform
