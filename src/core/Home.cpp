/*
 * Reads HOME from the environment anew on each call.
 */
#include "core/Home.h"

#include <cstdlib>

namespace quillet {

std::string homeDir() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string();
}

}  // namespace quillet
