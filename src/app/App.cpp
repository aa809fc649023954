/*
 * Builds the application's subsystems, then starts and stops them in a fixed order. The
 * constructor wires them together with references and with callbacks that capture `this`, so they
 * depend on this object staying at one address, and on each other's lifetimes. startup() publishes
 * the shell's context and event target first and then runs its steps one after another on the
 * calling thread. shutdown() ends the background work and the installers before the terminals, and
 * the Codex and chat sessions last.
 */
#include "app/App.h"

#include <cstdio>

#include "account/AccountClient.h"
#include "bridge/Registry.h"
#include "chat/ChatManager.h"
#include "chat/ClaudeAdapter.h"
#include "codex/CodexManager.h"
#include "core/Home.h"
#include "guard/EntryDoor.h"
#include "guard/Supervisor.h"
#include "platform/SecretStore.h"
#include "platform/ProcessRunner.h"
#include "python/PythonEnvironment.h"
#include "setup/DependencyChecker.h"
#include "setup/DependencyStatus.h"
#include "setup/InstallCommands.h"
#include "setup/InstallQueue.h"
#include "setup/InstallerEnvironment.h"
#include "setup/MockSetup.h"
#include "setup/SetupService.h"
#include "setup/SingleInstalls.h"
#include "platform/ProcessEnvironment.h"
#include "terminal/TerminalService.h"
#include "updater/SelfUpdater.h"
#include "updater/UpdateFramework.h"

namespace quillet {

// Members are initialised in the order the header declares them, whatever the order here, so an
// initialiser may use only members declared earlier. events_ is not listed but already exists when
// account_ takes it. The callbacks may name later members as long as they are not called before
// those exist.
App::App(AppOptions options)
    : options_(std::move(options)),
      setup_(std::make_unique<setup::SetupService>(
          [] { return homeDir(); }, [this](const std::string& line) { logLine(line); })),
      secrets_(std::make_unique<platform::SecretStore>()),
      account_(makeAccountClient(*secrets_, events_, options_)),
      runner_(std::make_unique<platform::ProcessRunner>()),
      installEnv_(std::make_unique<setup::InstallerEnvironment>(
          platform::hostSetupPlatform([this] { return setup::xcodeSelectReportsTools(*runner_); },
                                      setup::xcodeToolsInstallScript()),
          [] { return homeDir(); })),
      depChecker_(std::make_unique<setup::DependencyChecker>(*runner_, [this] {
        // This lambda is called on the spot, unlike the callbacks around it, so installEnv_ must
        // already be built.
        setup::DependencyCheckerOptions checks = setup::checkerOptionsFor(installEnv_->platform());
        checks.xcodeInstalled = [this] { return IsXcodeInstalled(); };
        return checks;
      }())),
      depStatus_(std::make_unique<setup::DependencyStatus>(events_, *depChecker_, setup::DependencyStatus::Sleeper{},
                                                           setup::dependencyCatalog(installEnv_->platform()))),
      python_(std::make_unique<python::PythonEnvironment>(
          *runner_, python::environmentOptionsFor(installEnv_->platform()))),
      terminal_(std::make_unique<terminal::TerminalService>(
          events_, platform::getEnv("QUILLET_PTY_DEBUG") == "true",
          [this](const std::string& line) { logLine(line); })),
      savedTabs_(std::make_unique<tabs::SavedTabs>(
          tabs::savedTabsFolder(homeDir(), platform::getEnv("XDG_STATE_HOME")))),
      chat_(std::make_unique<chat::ChatManager>(events_, [] {
        // The home folder is looked up anew for each adapter the factory makes, not once when the
        // App is built.
        return std::make_unique<chat::ClaudeCLI>(chat::ClaudeAdapterOptions{.home = homeDir()});
      })),
      codex_(std::make_unique<codex::CodexManager>(
          events_, [this](const std::string& line) { logLine(line); },
          [this](const std::string& id) { return terminal_->GetSession(id) != nullptr; })) {
  auto log = [this](const std::string& line) { logLine(line); };
  // One callback serves both the queue and the single installs; python_ is reached only when it is
  // called.
  auto ensureVenv = [this] { return python_->EnsureVenv(); };
  mockSetup_ = std::make_unique<setup::MockSetup>(
      events_, [this](const std::string& id) { return setup::installDisplayName(id, installEnv_->platform()); },
      setup::MockSetup::Pace{},
      [this](const std::string& id) { return setup::getMockOutput(id, installEnv_->platform()); });
  setup::InstallQueueOptions queueOptions;
  queueOptions.logLine = log;
  queueOptions.ensureVenv = ensureVenv;
  installQueue_ = std::make_unique<setup::InstallQueue>(events_, *terminal_, *depChecker_, *installEnv_,
                                                        std::move(queueOptions));
  setup::SingleInstallOptions singleOptions;
  singleOptions.logLine = log;
  singleOptions.ensureVenv = ensureVenv;
  singleOptions.claudeUpdateDelay = options_.startupChoreDelay;
  singleInstalls_ = std::make_unique<setup::SingleInstalls>(events_, *terminal_, *depChecker_, *installEnv_, *runner_,
                                                            std::move(singleOptions));
  makeUpdater();
}

// Covers an App destroyed without shutdown(). After shutdown() the cancel function is null, so the
// watcher is not cancelled twice.
App::~App() {
  // The guardrail watcher's thread calls back into this object; it must end first.
  if (guardrailsWatchCancel_) guardrailsWatchCancel_();
  if (guardrailFallback_) guardrails::useGuardrailFallback("");
}

std::unique_ptr<App> NewApp(bool forShell) {
  AppOptions options;
  options.logLine = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  options.launchesWaitForGuardrails = forShell;
  return std::make_unique<App>(std::move(options));
}

void App::logLine(const std::string& line) const {
  // Calling an empty std::function throws, so an App without a log function drops its lines
  // instead.
  if (options_.logLine) options_.logLine(line);
}

std::string App::GetVersion() const { return QUILLET_VERSION; }

void App::startup(ShellContext& ctx) {
  // The release store pairs with the acquire load in context(): a worker thread that sees the
  // pointer also sees everything written to the context before it. Bound methods may run before
  // this line and then get null.
  ctx_.store(&ctx, std::memory_order_release);
  // Set ahead of the steps so that events they emit have somewhere to go.
  events_.setTarget(&ctx.events());
  extractSkillsStep();
  repairSkillRegistrationsStep();
  reloadGuardrailsStep();
  ensureCodexRulesStep();
  startGuardrailWatcherStep();
  ensurePythonEnvironmentStep();
  startUpdateFrameworkStep();
  autoUpdateClaudeStep();
}

void App::shutdown() {
  // The task uses other subsystems, so it has to be over before they are stopped below.
  waitForPythonEnvironmentTask();
  if (guardrailsWatchCancel_) {
    guardrailsWatchCancel_();
    // Cleared so that the destructor does not call it again.
    guardrailsWatchCancel_ = nullptr;
  }
  // Installers first: no later entry starts and nothing is sent once they are stopped.
  mockSetup_->stop();
  installQueue_->shutdown();
  singleInstalls_->shutdown();
  // A browser sign-in may hold a page call; end it so the shell's workers can be joined.
  account_->shutdown();
  // The update framework asks the terminal whether tabs are busy, so it ends while terminal_ still
  // runs.
  shutdownUpdater();
  // Before the shells end: where each one stands now goes with the tab's last screen.
  keepTabFolders();
  // The door's thread uses terminal_, so it is closed before the sessions end.
  closeGuardDoor();
  terminal_->Shutdown();
  // Readers can emit until they are joined, so this wait follows the end of the shells.
  terminal_->joinReaders();
  // Each table hands its sessions out under its own lock and ends them outside it.
  codex_->stopAll();
  chat_->closeAll();
}

// Seams for subsystems that join start-up as they arrive.
void App::extractSkillsStep() {
  // A failure is logged and not passed on, so start-up continues with the next step.
  if (auto extracted = ExtractSkills(); !extracted) logLine("skills setup: " + extracted.error().message);
}
void App::repairSkillRegistrationsStep() { RepairBundledSkillRegistrations(); }
void App::ensurePythonEnvironmentStep() {
  // Before setup is complete nothing is started here; the install queue and the single installs
  // carry their own ensureVenv callback.
  if (!IsSetupComplete()) return;
  startPythonEnvironmentTask();
}
void App::autoUpdateClaudeStep() {
  // Mock mode simulates installs, so the real update must not start.
  if (IsMockMode()) return;
  singleInstalls_->autoUpdateClaude();
}

}  // namespace quillet
