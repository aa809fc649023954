// App's methods for the guardrails on the AI side: the Claude CLI hook registration and the
// Codex CLI rules, with the start-up step that installs the rules.
#include "app/App.h"
#include "core/Home.h"
#include "guardrails/CodexRules.h"
#include "guardrails/HookConfig.h"

namespace quillet {

namespace {

guardrails::HookConfig hookConfig() {
  return guardrails::HookConfig([] { return homeDir(); });
}

}  // namespace

Status App::EnsureHookConfig() { return hookConfig().ensure(); }

Status App::EnsureCodexRules() {
  guardrails::CodexRules rules([] { return homeDir(); },
                               [this](const std::string& key) { return GetPreference(key); });
  return rules.ensure();
}

Status App::RemoveCodexRules() {
  return guardrails::CodexRules([] { return homeDir(); }, nullptr).remove();
}

void App::ensureCodexRulesStep() {
  if (auto status = EnsureCodexRules(); !status) logLine("codex rules setup: " + status.error().message);
}

}  // namespace quillet
