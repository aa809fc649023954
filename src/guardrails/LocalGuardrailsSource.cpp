#include "guardrails/LocalGuardrailsSource.h"

#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"

namespace quillet::guardrails {

std::string findLocalGuardrailsSourceDir() {
  auto cwd = platform::currentDirectory();
  if (!cwd) return "";
  return findLocalGuardrailsSourceDir(*cwd);
}

std::string findLocalGuardrailsSourceDir(const std::string& cwd) {
  if (cwd.empty()) return "";
  if (!platform::entryExists(cwd + "/CMakeLists.txt")) return "";
  std::string dir = cwd + "/guardrails";
  if (!platform::isDirectory(dir)) return "";
  return dir;
}

}  // namespace quillet::guardrails
