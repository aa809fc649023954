// Bound method: whether the installs the page is about to queue need the administrator password.
#include "app/App.h"
#include "platform/CurrentUser.h"
#include "setup/InstallPassword.h"

namespace quillet {

bool App::InstallNeedsPassword(const std::vector<std::string>& ids) {
  // The simulated machine belongs to an ordinary user, so the dialog shows as it would there.
  if (IsMockMode()) return setup::installNeedsPassword(ids, false, [this] { return MockIsXcodeInstalled(); });
  return setup::installNeedsPassword(ids, platform::runningAsRoot(), [this] { return IsXcodeInstalled(); });
}

}  // namespace quillet
