#include "app/App.h"

#include <cstdio>

#include "bridge/Registry.h"
#include "chat/ChatManager.h"
#include "chat/ClaudeAdapter.h"
#include "core/Home.h"
#include "platform/SecretStore.h"
#include "platform/ProcessRunner.h"
#include "python/PythonEnvironment.h"
#include "setup/DependencyChecker.h"
#include "setup/DependencyStatus.h"
#include "setup/SetupService.h"
#include "platform/ProcessEnvironment.h"
#include "terminal/TerminalService.h"

namespace quillet {

App::App(AppOptions options)
    : options_(std::move(options)),
      setup_(std::make_unique<setup::SetupService>(
          [] { return homeDir(); }, [this](const std::string& line) { logLine(line); })),
      secrets_(std::make_unique<platform::SecretStore>()),
      runner_(std::make_unique<platform::ProcessRunner>()),
      depChecker_(std::make_unique<setup::DependencyChecker>(*runner_, [this] {
        setup::DependencyCheckerOptions checks;
        checks.xcodeInstalled = [this] { return IsXcodeInstalled(); };
        return checks;
      }())),
      depStatus_(std::make_unique<setup::DependencyStatus>(events_, *depChecker_)),
      python_(std::make_unique<python::PythonEnvironment>(*runner_)),
      terminal_(std::make_unique<terminal::TerminalService>(
          events_, platform::getEnv("QUILLET_PTY_DEBUG") == "true",
          [this](const std::string& line) { logLine(line); })),
      chat_(std::make_unique<chat::ChatManager>(events_, chatMu_, [] {
        return std::make_unique<chat::ClaudeCLI>(chat::ClaudeAdapterOptions{.home = homeDir()});
      })) {}

App::~App() {
  // The guardrail watcher's thread calls back into this object; it must end first.
  if (guardrailsWatchCancel_) guardrailsWatchCancel_();
}

std::unique_ptr<App> NewApp() {
  AppOptions options;
  options.logLine = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return std::make_unique<App>(std::move(options));
}

void App::logLine(const std::string& line) const {
  if (options_.logLine) options_.logLine(line);
}

std::string App::GetVersion() const { return QUILLET_VERSION; }

void App::startup(ShellContext& ctx) {
  ctx_.store(&ctx, std::memory_order_release);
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
  waitForPythonEnvironmentTask();
  if (guardrailsWatchCancel_) {
    guardrailsWatchCancel_();
    guardrailsWatchCancel_ = nullptr;
  }
  terminal_->Shutdown();
  terminal_->joinReaders();
  // Then under mu_ the Codex sessions and under chatMu_ the chat sessions.
  std::lock_guard appLock(mu_);
  chat_->closeAll();  // takes chatMu_ itself, and joins nothing while holding it
}

// Seams for subsystems that join start-up as they arrive.
void App::extractSkillsStep() {}
void App::repairSkillRegistrationsStep() {}
void App::ensurePythonEnvironmentStep() {
  if (!IsSetupComplete()) return;
  startPythonEnvironmentTask();
}
void App::startUpdateFrameworkStep() {}
void App::autoUpdateClaudeStep() {}

}  // namespace quillet
