// Filename patterns expanded against the file system, as a shell expands an unquoted word.
#pragma once

#include <string>
#include <vector>

namespace quillet::platform {

// The paths `pattern` (shell pattern syntax: * ? […], backslash escapes) matches, sorted; empty
// when nothing matches or the pattern cannot be read. Hidden names match only a leading dot.
std::vector<std::string> globPaths(const std::string& pattern);

}  // namespace quillet::platform
