// Bound methods: setup state, workspace and preferences. The mock branches live here; the
// setup service itself always acts on the real files.
#include "app/App.h"
#include "platform/ProcessEnvironment.h"
#include "setup/SetupService.h"

namespace quillet {

namespace {
constexpr const char* kWorkspaceChooserTitle = "Select Workspace Directory";
}  // namespace

bool App::IsMockMode() const { return platform::getEnv("QUILLET_MOCK") == "true"; }

bool App::IsSetupComplete() const {
  if (IsMockMode()) return platform::getEnv("QUILLET_MOCK_COMPLETE") == "true";
  return setup_->isSetupComplete();
}

Status App::CompleteSetup() { return setup_->completeSetup(); }

Status App::ResetSetup() { return setup_->resetSetup(); }

Status App::CompleteOnboarding(const std::string& workspacePath,
                               const std::vector<std::string>& aiTools, bool depsSkipped) {
  // A demonstration run must start in onboarding again next time.
  if (IsMockMode()) return ok();
  return setup_->completeOnboarding(workspacePath, aiTools, depsSkipped);
}

std::string App::GetSetupWorkspace() { return setup_->getSetupWorkspace(); }

Result<std::string> App::SelectDirectory() {
  ShellContext* ctx = context();
  if (!ctx) return fail("the window is not ready yet");
  return ctx->chooseDirectory(kWorkspaceChooserTitle);
}

Status App::SaveWorkspace(const std::string& path) { return setup_->saveWorkspace(path); }

Status App::SavePreference(const std::string& key, const std::string& value) {
  return setup_->savePreference(key, value);
}

std::string App::GetPreference(const std::string& key) const { return setup_->getPreference(key); }

}  // namespace quillet
