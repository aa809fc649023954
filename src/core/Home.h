// The user's home directory, read in one place so tests can point it elsewhere with HOME.
#pragma once

#include <string>

namespace quillet {

// The value of HOME, or "" when it is unset or empty (the home directory is then unknown).
std::string homeDir();

}  // namespace quillet
