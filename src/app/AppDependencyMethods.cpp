// Bound methods: dependency checks, the Command Line Tools, install estimates and the managed
// Python environment, each with its mock branch, plus the start-up task that keeps the Python
// environment healthy.
#include "app/App.h"
#include "platform/ProcessRunner.h"
#include "platform/ThreadPriority.h"
#include "python/PythonEnvironment.h"
#include "setup/DependencyChecker.h"
#include "setup/DependencyStatus.h"
#include "setup/InstallCommands.h"
#include "setup/InstallerEnvironment.h"
#include "setup/SetupService.h"

namespace quillet {

namespace {
// How long the simulated Command Line Tools install takes before it reports success.
constexpr std::chrono::milliseconds kMockXcodeInstallTime{500};
}  // namespace

std::vector<setup::Dependency> App::CheckDependencies() {
  if (IsMockMode()) return MockCheckDependencies();
  return depStatus_->checkDependencies();
}

setup::DepsReadyStatus App::AreDepsReady() {
  if (IsMockMode()) return MockAreDepsReady();
  return depStatus_->areDepsReady();
}

bool App::WereDepsSkipped() const {
  if (IsMockMode()) return MockWereDepsSkipped();
  return setup_->store().load().depsSkipped;
}

Status App::MarkDepsComplete() {
  if (IsMockMode()) return MockMarkDepsComplete();
  // Same load-change-store (and lock) as every other rewrite of the setup file; the folder is
  // not created here, so a missing one is the write's error.
  return setup_->store().update([](setup::SetupState& state) { state.depsSkipped = false; });
}

bool App::IsXcodeInstalled() {
  if (IsMockMode()) return MockIsXcodeInstalled();
  return installEnv_->platform().toolsInstalled();
}

Status App::TriggerXcodeInstall() {
  if (IsMockMode()) return MockTriggerXcodeInstall();
  // Where the tools have no system dialog (Linux), the install queue installs them.
  if (!installEnv_->platform().toolsHaveSystemDialog) return ok();
  if (IsXcodeInstalled()) return ok();
  // Only asks the system to show its own install dialog; nobody waits for it.
  platform::ProcessSpec spec;
  spec.argv = {"xcode-select", "--install"};
  spec.stdoutMode = platform::OutputMode::Discard;
  spec.stderrMode = platform::OutputMode::Discard;
  return runner_->startInBackground(spec);
}

std::map<std::string, int> App::GetInstallEstimates() const { return setup::installEstimates(); }

Status App::EnsurePythonVenv() {
  if (IsMockMode()) return ok();
  return python_->EnsureVenv();
}

Status App::InstallPythonPackages(const std::vector<std::string>& names) {
  if (IsMockMode()) return ok();
  return python_->Install(names);
}

bool App::PythonModuleExists(const std::string& name) {
  if (IsMockMode()) return false;
  return python_->ModuleExists(name);
}

std::vector<setup::Dependency> App::MockCheckDependencies() { return depStatus_->mockCheckDependencies(); }

setup::DepsReadyStatus App::MockAreDepsReady() const { return depStatus_->mockAreDepsReady(); }

bool App::MockWereDepsSkipped() const { return true; }

Status App::MockMarkDepsComplete() { return ok(); }

bool App::MockIsXcodeInstalled() const {
  std::lock_guard lock(mockXcodeMu_);
  return mockXcodeStart_ && std::chrono::steady_clock::now() - *mockXcodeStart_ > kMockXcodeInstallTime;
}

Status App::MockTriggerXcodeInstall() {
  std::lock_guard lock(mockXcodeMu_);
  mockXcodeStart_ = std::chrono::steady_clock::now();
  return ok();
}

void App::startPythonEnvironmentTask() {
  if (pythonSetupTask_.joinable()) return;
  pythonSetupTask_ = std::jthread([this](std::stop_token stop) {
    // A start-up chore: finding an interpreter can start scores of programs (a version
    // manager's shims are chains of shells), which must not slow the window's first seconds or
    // the first terminal.
    if (!platform::beginBackgroundChore(stop, options_.startupChoreDelay)) return;
    if (auto status = python_->EnsureVenv(); !status) logLine("python venv setup: " + status.error().message);
  });
}

void App::waitForPythonEnvironmentTask() {
  // A check still waiting to begin is left to the next start; one under way is finished.
  pythonSetupTask_.request_stop();
  if (pythonSetupTask_.joinable()) pythonSetupTask_.join();
}

}  // namespace quillet
