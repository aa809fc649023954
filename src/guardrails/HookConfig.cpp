#include "guardrails/HookConfig.h"

#include <filesystem>
#include <mutex>

#include "guardrails/Paths.h"
#include "guardrails/UserConfigFile.h"
#include "platform/FileSystem.h"

namespace quillet::guardrails {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr mode_t kNewSettingsMode = 0644;
constexpr mode_t kClaudeDirMode = 0755;
// Seconds the CLI waits for the hook before going on without it.
constexpr int kHookTimeoutSeconds = 10;

std::mutex& settingsLock() {
  static std::mutex mu;
  return mu;
}

bool isBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// An element registered by us, whatever path it had then: one of its hooks runs a command
// whose text names quillet.
bool isOurEntry(const json& entry) {
  if (!entry.is_object()) return false;
  auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array()) return false;
  for (const json& hook : *hooks) {
    if (!hook.is_object()) continue;
    auto command = hook.find("command");
    if (command != hook.end() && command->is_string() &&
        command->get_ref<const std::string&>().find("quillet") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

HookConfig::HookConfig(HomeFn home) : home_(std::move(home)) {}

std::string HookConfig::hookProgramPath(const std::string& home) {
  // The installed tree, never a run's fallback copy: the registration outlives the run.
  return (fs::path(installedGuardrailDir(home)) / "hooks" / "pre-tool-use").string();
}

json HookConfig::withRegistration(json settings, const std::string& command) {
  json entry = {
      {"matcher", "Bash|Write|Edit|MultiEdit|NotebookEdit"},
      {"hooks", json::array({{{"type", "command"}, {"command", command}, {"timeout", kHookTimeoutSeconds}}})},
  };

  json hooks = json::object();
  if (auto it = settings.find("hooks"); it != settings.end() && it->is_object()) hooks = *it;
  json preToolUse = json::array();
  if (auto it = hooks.find("PreToolUse"); it != hooks.end() && it->is_array()) preToolUse = *it;

  bool replaced = false;
  for (json& element : preToolUse) {
    if (isOurEntry(element)) {
      element = entry;
      replaced = true;
      break;
    }
  }
  if (!replaced) preToolUse.push_back(std::move(entry));

  hooks["PreToolUse"] = std::move(preToolUse);
  settings["hooks"] = std::move(hooks);
  return settings;
}

Status HookConfig::ensure() const {
  const std::string home = home_();
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");

  const fs::path claudeDir = fs::path(home) / ".claude";

  std::lock_guard lock(settingsLock());

  // A settings file kept elsewhere and linked here stays linked: its target is what we rewrite.
  auto file = readUserConfigFile(claudeDir / "settings.json", kNewSettingsMode, "cannot read claude settings");
  if (!file) return std::unexpected(file.error());
  const std::string settingsPath = file->path.string();

  json settings = json::object();
  if (!isBlank(file->text)) {
    settings = json::parse(file->text, nullptr, /*allow_exceptions=*/false);
    // Never overwrite what we cannot understand: the user's settings would be lost.
    if (settings.is_discarded()) {
      return fail("cannot register hook: " + settingsPath + " is not valid JSON");
    }
    if (!settings.is_object()) {
      return fail("cannot register hook: " + settingsPath + " does not hold a JSON object");
    }
  }

  settings = withRegistration(std::move(settings), hookProgramPath(home));

  if (auto made = platform::makeDirectories(claudeDir.string(), kClaudeDirMode); !made) {
    return fail("cannot create .claude dir", made.error());
  }
  // Sorted keys and two-space indentation; invalid UTF-8 is replaced rather than failing.
  std::string text = settings.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  // Registered already, in this very form: the file stays untouched (the AI tool watches it).
  if (text == file->text) return ok();
  return platform::writeFileAtomic(settingsPath, text, file->mode);
}

}  // namespace quillet::guardrails
