/*
 * Resolves a command name to a runnable file, trying the PATH folders first and the common tool
 * folders after them if asked. Both passes share inFolder, so the skipped folder is left out of
 * each.
 */
#include "platform/CommandLookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/Strings.h"
#include "platform/CommandEnv.h"
#include "platform/PathOps.h"

namespace quillet::platform {

namespace {

bool isRunnableFile(const std::string& path) {
  struct stat st{};
  // stat follows links, so a link to a program counts. The regular-file test is needed because
  // folders usually carry execute permission too.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string resolvedOrAsIs(const std::string& folder) {
  auto resolved = canonicalPath(folder);
  return resolved ? *resolved : folder;
}

}  // namespace

std::string lookupCommand(std::string_view name, const CommandSearch& search) {
  if (name.empty()) return {};
  const std::string command(name);
  // A name with a slash bypasses the search, skipFolder included.
  if (command.find('/') != std::string::npos) return isRunnableFile(command) ? command : std::string();

  std::string pathValue;
  if (search.path) {
    pathValue = *search.path;
  } else if (const char* own = std::getenv("PATH")) {
    pathValue = own;
  }
  const std::string skip = search.skipFolder.empty() ? std::string() : resolvedOrAsIs(search.skipFolder);
  auto inFolder = [&](const std::string& folder) -> std::string {
    // Both sides are resolved, so a link to the skipped folder is passed over as well.
    if (!skip.empty() && resolvedOrAsIs(folder) == skip) return {};
    std::string candidate = folder + "/" + command;
    return isRunnableFile(candidate) ? candidate : std::string();
  };
  for (auto dir : splitString(pathValue, ':')) {
    if (std::string found = inFolder(dir.empty() ? std::string(".") : std::string(dir)); !found.empty()) return found;
  }
  if (search.commonFolders) {
    for (const auto& folder : commonBinDirs()) {
      if (std::string found = inFolder(folder); !found.empty()) return found;
    }
  }
  return {};
}

}  // namespace quillet::platform
