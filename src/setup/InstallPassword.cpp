#include "setup/InstallPassword.h"

#include "setup/InstallCommands.h"

namespace quillet::setup {

namespace {
// Any non-empty text makes the queue's rule answer as it will once the user has typed one.
constexpr const char* kSomePassword = "password";
}  // namespace

bool installNeedsPassword(const std::vector<std::string>& ids, bool runningAsRoot,
                          const std::function<bool()>& xcodeInstalled) {
  if (runningAsRoot) return false;
  for (const auto& id : ids) {
    if (getQueuedInstallCommand(id, kSomePassword, xcodeInstalled).usesPassword) return true;
  }
  return false;
}

}  // namespace quillet::setup
