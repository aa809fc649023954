// Paths as text: cleaned without asking the file system.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Repeated separators collapsed, `.` removed, `..` resolved, no trailing separator ("/" stays).
// An empty path stays empty: each caller says what that means for it.
std::string cleanPath(std::string_view path);

// Whether `path` is `root` or inside it, element-wise (/home/ab is not inside /home/a); a
// trailing separator of `root` is ignored, an empty `root` holds nothing.
bool isWithinPath(std::string_view path, std::string_view root);

}  // namespace quillet
