#include "app/App.h"

#include <cstdio>

#include "bridge/Registry.h"
#include "core/Home.h"
#include "platform/SecretStore.h"
#include "setup/SetupService.h"

namespace quillet {

App::App(AppOptions options)
    : options_(std::move(options)),
      setup_(std::make_unique<setup::SetupService>(
          [] { return homeDir(); }, [this](const std::string& line) { logLine(line); })),
      secrets_(std::make_unique<platform::SecretStore>()) {}

App::~App() = default;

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
  if (guardrailsWatchCancel_) {
    guardrailsWatchCancel_();
    guardrailsWatchCancel_ = nullptr;
  }
  // Terminal sessions, then under mu_ the Codex sessions and under chatMu_ the chat sessions.
  std::lock_guard appLock(mu_);
  std::lock_guard chatLock(chatMu_);
}

// Seams for subsystems that join start-up as they arrive.
void App::extractSkillsStep() {}
void App::repairSkillRegistrationsStep() {}
void App::reloadGuardrailsStep() {}
void App::ensureCodexRulesStep() {}
void App::startGuardrailWatcherStep() {}
void App::ensurePythonEnvironmentStep() {
  if (!IsSetupComplete()) return;
  startPythonEnvironmentTask();
}
void App::startPythonEnvironmentTask() {}
void App::startUpdateFrameworkStep() {}
void App::autoUpdateClaudeStep() {}

}  // namespace quillet
