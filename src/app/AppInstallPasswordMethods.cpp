// Bound method: whether the installs the page is about to queue need the administrator password.
#include "app/App.h"
#include "platform/CurrentUser.h"
#include "setup/InstallPassword.h"
#include "setup/InstallerEnvironment.h"

namespace quillet {

bool App::InstallNeedsPassword(const std::vector<std::string>& ids) {
  // The simulated machine belongs to an ordinary user, so the dialog shows as it would there.
  const bool root = !IsMockMode() && platform::runningAsRoot();
  return setup::installNeedsPassword(ids, root, installEnv_->platform());
}

}  // namespace quillet
