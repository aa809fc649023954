#include "guardrails/LocalGuardrailsSource.h"

#include <string_view>

#include "core/Strings.h"
#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"
#include "platform/ProcessEnvironment.h"

namespace quillet::guardrails {

namespace {

// The checkout a CMake build folder was configured from; "" when `buildDir` is not one.
std::string checkoutOfBuild(const std::string& buildDir) {
  auto cache = platform::readFile(buildDir + "/CMakeCache.txt");
  if (!cache) return "";
  constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (auto line : splitString(*cache, '\n')) {
    if (line.starts_with(kKey)) return std::string(trimSpace(line.substr(kKey.size())));
  }
  return "";
}

std::string parentOf(const std::string& dir) {
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos || slash == 0) return "";
  return dir.substr(0, slash);
}

}  // namespace

std::string findLocalGuardrailsSourceDir(const std::string& programDir) {
  if (programDir.empty() || !programDir.starts_with('/')) return "";
  // The programs sit in the build folder itself or one level below it (tests/, tools/...).
  std::string checkout = checkoutOfBuild(programDir);
  if (checkout.empty()) {
    std::string parent = parentOf(programDir);
    if (!parent.empty()) checkout = checkoutOfBuild(parent);
  }
  if (checkout.empty()) return "";
  if (!platform::entryExists(checkout + "/CMakeLists.txt")) return "";
  std::string dir = checkout + "/guardrails";
  if (!platform::isDirectory(dir)) return "";
  return dir;
}

std::string findLocalGuardrailsSourceDir() { return findLocalGuardrailsSourceDir(platform::programDir()); }

}  // namespace quillet::guardrails
