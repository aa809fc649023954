// Bound methods: the install queue, single and AI-tool installs, the installers' terminals,
// and their mock twins.
#include <thread>

#include "app/App.h"
#include "setup/InstallQueue.h"
#include "setup/InstallerEnvironment.h"
#include "setup/MockSetup.h"
#include "setup/SingleInstalls.h"
#include "terminal/TerminalService.h"

namespace quillet {

namespace {
// How long the simulated password check appears to take.
constexpr std::chrono::milliseconds kMockSudoCheckTime{800};
}  // namespace

// The empty password stands for none given. The mock check is left to the method called here.
void App::RunQueuedInstalls(const std::vector<std::string>& ids) { RunQueuedInstallsWithPassword(ids, ""); }

void App::RunQueuedInstallsWithPassword(const std::vector<std::string>& ids, const std::string& password) {
  // The simulated queue gets only the ids; the password is dropped.
  if (IsMockMode()) return MockRunQueuedInstalls(ids);
  installQueue_->start(ids, password);
}

bool App::ValidateSudoPassword(const std::string& password) {
  if (IsMockMode()) {
    // Holds the calling thread for the full 800 ms, so the page sees a delay before the answer.
    std::this_thread::sleep_for(kMockSudoCheckTime);
    // A non-empty password passes in mock mode, while an empty one fails, which lets both outcomes
    // be tried without touching the system.
    return !password.empty();
  }
  return singleInstalls_->validateSudoPassword(password);
}

Status App::RunSetupInstall(const std::string& id) {
  if (IsMockMode()) return MockRunSetupInstall(id);
  return singleInstalls_->runSetupInstall(id);
}

Status App::RunAIToolInstall(const std::string& id) {
  if (IsMockMode()) return MockRunAIToolInstall(id);
  return singleInstalls_->runAIToolInstall(id);
}

Status App::WriteToSetup(const std::string& id, const std::string& data) {
  if (IsMockMode()) return ok();
  // Installers share the terminal service with the tabs and are told apart by session id: input
  // for "git" goes to session "setup-git".
  return terminal_->WriteToSession("setup-" + id, data);
}

Status App::WriteToAISetup(const std::string& id, const std::string& data) {
  if (IsMockMode()) return ok();
  // AI tool installers have a longer prefix, so "codex" here means session "setup-ai-codex". A
  // changed prefix must also change where the session is created, or the input misses it.
  return terminal_->WriteToSession("setup-ai-" + id, data);
}

// Unlike the writes above, this has no mock branch: a resize reaches the real terminal service and
// installer environment in mock mode too.
Status App::ResizeSetup(int rows, int cols) { return setup::resizeInstallers(*terminal_, *installEnv_, rows, cols); }

Status App::MockRunSetupInstall(const std::string& id) { return mockSetup_->runSetupInstall(id); }

Status App::MockRunAIToolInstall(const std::string& id) { return mockSetup_->runAIToolInstall(id); }

void App::MockRunQueuedInstalls(const std::vector<std::string>& ids) { mockSetup_->runQueuedInstalls(ids); }

}  // namespace quillet
