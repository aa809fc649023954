#include "setup/InstallPassword.h"

#include "setup/InstallCommands.h"

namespace quillet::setup {

namespace {
// Any non-empty text makes the queue's rule answer as it will once the user has typed one.
constexpr const char* kSomePassword = "password";
// Only whether the prefix is added matters here, not which sudo it names.
constexpr const char* kAnySudo = "/usr/bin/sudo";
}  // namespace

bool installNeedsPassword(const std::vector<std::string>& ids, bool runningAsRoot,
                          const platform::SetupPlatform& platform) {
  if (runningAsRoot) return false;
  for (const auto& id : ids) {
    if (getQueuedInstallCommand(id, kSomePassword, platform, kAnySudo).usesPassword) return true;
  }
  return false;
}

}  // namespace quillet::setup
