// App's methods for the AI-side guardrails: a guardrail reload ends with the Claude hook
// registered, the Codex rules follow the setup file's preference, and start-up reports a failed
// Codex rules install on its own line and carries on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/FileText.h"
#include "../support/LogLines.h"
#include "../support/NullShell.h"
#include "../support/ScopedCwd.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "assets/EmbeddedTree.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillet::testing::LogLines;
using quillet::testing::NullShell;
using quillet::testing::readText;
using quillet::testing::ScopedCwd;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

class AiGuardrailsAppTest : public ::testing::Test {
 protected:
  // Start-up would take a source checkout as the working directory for the guardrail tree.
  AiGuardrailsAppTest() : in_(cwd_.path()), app(std::make_unique<App>(AppOptions{log_.writer()})) {}
  std::vector<std::string> logged() { return log_.lines(); }
  fs::path settingsFile() const { return home.path() / ".claude/settings.json"; }
  fs::path rulesFile() const { return home.path() / ".codex/rules/quillet-safety.rules"; }
  std::string hookCommand() const { return home.str() + "/.config/quillet/guardrails/hooks/pre-tool-use"; }

  TempHome home;

 private:
  TempDir cwd_;
  ScopedCwd in_;
  LogLines log_;

 public:
  std::unique_ptr<App> app;
};

TEST_F(AiGuardrailsAppTest, AReloadEndsWithTheHookRegisteredAtTheInstalledScript) {
  home.write(".claude/settings.json", R"({"model": "opus"})");
  ASSERT_TRUE(app->ReloadGuardrails());

  json settings = json::parse(readText(settingsFile()));
  EXPECT_EQ(settings["model"], "opus");
  ASSERT_EQ(settings["hooks"]["PreToolUse"].size(), 1u);
  EXPECT_EQ(settings["hooks"]["PreToolUse"][0]["hooks"][0]["command"], hookCommand());

  // The command names the program the reload just installed, executable.
  auto* script = assets::findFile(assets::guardrails(), "hooks/pre-tool-use");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(readText(hookCommand()), script->bytes);
  EXPECT_NE(fs::status(hookCommand()).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(AiGuardrailsAppTest, AnUnreadableSettingsFileFailsTheReloadAndIsKept) {
  home.write(".claude/settings.json", "{ not json");
  auto status = app->ReloadGuardrails();
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find("is not valid JSON"), std::string::npos) << status.error().message;
  EXPECT_EQ(readText(settingsFile()), "{ not json");
  EXPECT_TRUE(fs::exists(hookCommand())) << "the guardrail files are installed all the same";
}

TEST_F(AiGuardrailsAppTest, CodexRulesFollowTheSetupFilesPreference) {
  ASSERT_TRUE(app->SavePreference("codexGuardrail", "false"));
  ASSERT_TRUE(app->EnsureCodexRules());
  EXPECT_FALSE(fs::exists(home.path() / ".codex"));

  ASSERT_TRUE(app->SavePreference("codexGuardrail", "true"));
  ASSERT_TRUE(app->EnsureCodexRules());
  EXPECT_TRUE(fs::exists(rulesFile()));
  EXPECT_NE(readText(home.path() / ".codex/config.toml").find(home.str() + "/.local/share/Trash"), std::string::npos);

  ASSERT_TRUE(app->RemoveCodexRules());
  EXPECT_FALSE(fs::exists(rulesFile()));
  EXPECT_TRUE(app->RemoveCodexRules());
}

TEST_F(AiGuardrailsAppTest, StartUpReportsAFailedCodexInstallAndCarriesOn) {
  home.write(".codex/rules", "a file where the folder should be");
  NullShell shell;
  app->startup(shell);
  auto got = logged();
  auto line = std::find_if(got.begin(), got.end(), [](const std::string& l) {
    return l.rfind("codex rules setup: cannot create codex rules dir: ", 0) == 0;
  });
  EXPECT_NE(line, got.end()) << "no codex rules line among " << got.size() << " start-up lines";
  // The step before it still registered the hook.
  EXPECT_TRUE(fs::exists(settingsFile()));
  app->shutdown();
}

}  // namespace
}  // namespace quillet
