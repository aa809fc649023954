/*
 * Builds both paths from the home directory on every call; an unknown home gives empty strings,
 * not a relative or root-level path.
 */
#include "python/VenvPaths.h"

#include <filesystem>

#include "core/Home.h"

namespace quillet::python {

std::string VenvDir() {
  const std::string home = homeDir();
  if (home.empty()) return {};
  return (std::filesystem::path(home) / "quillet" / "venv").lexically_normal().string();
}

std::string PythonPath() {
  const std::string dir = VenvDir();
  return dir.empty() ? std::string() : dir + "/bin/python3";
}

}  // namespace quillet::python
