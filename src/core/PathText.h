// Paths as text: cleaned without asking the file system.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Repeated separators collapsed, `.` removed, `..` resolved, no trailing separator ("/" stays).
// An empty path stays empty: each caller says what that means for it.
std::string cleanPath(std::string_view path);

}  // namespace quillet
