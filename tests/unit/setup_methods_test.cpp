// The page's setup methods: completion, workspace, preferences and mock mode, each against a
// temporary home directory.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/TempHome.h"
#include "app/App.h"
#include "assets/EmbeddedTree.h"
#include "bridge/Registry.h"
#include "platform/FileSystem.h"

namespace quillet {
namespace {

using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

class SetupMethods : public ::testing::Test {
 protected:
  SetupMethods() {
    // The app is made in the constructor body, after the members for the temporary home and the
    // environment are in place. It is declared last, so it is destroyed first, while the log its
    // callback writes to still exists.
    AppOptions options;
    options.logLine = [this](const std::string& line) { logged_.push_back(line); };
    app_ = std::make_unique<App>(std::move(options));
  }

  std::string setupFile() const { return home_.str() + "/.config/quillet/setup.json"; }
  std::string workspace() const { return home_.str() + "/quillet"; }
  // A missing file reads as empty text. setupJson parses that text, and parsing empty input
  // throws, so it should be called only once a setup file has been written.
  std::string readSetupFile() const {
    auto text = platform::readFile(setupFile());
    return text ? *text : std::string();
  }
  nlohmann::json setupJson() const { return nlohmann::json::parse(readSetupFile()); }
  static std::string embeddedDoc(const char* name) {
    // The lookup result is used without a check, so the name has to be one of the bundled
    // documents.
    return std::string(assets::findFile(assets::bundled(), name)->bytes);
  }

  TempHome home_;
  // Neither mock variable is given a value here, so tests run in normal mode unless they set one
  // themselves in an inner scope.
  ScopedEnv mock_{"QUILLET_MOCK", nullptr};
  ScopedEnv mockComplete_{"QUILLET_MOCK_COMPLETE", nullptr};
  std::vector<std::string> logged_;
  std::unique_ptr<App> app_;
};

TEST_F(SetupMethods, FreshHomeIsIncompleteWithNoPreferencesAndTheDefaultWorkspace) {
  EXPECT_FALSE(app_->IsSetupComplete());
  EXPECT_EQ(app_->GetPreference("defaultClient"), "");
  // Asking for the workspace also prepares it: the folder and both companion documents are there
  // afterwards, although no setup file is written.
  EXPECT_EQ(app_->GetSetupWorkspace(), workspace());
  EXPECT_TRUE(platform::isDirectory(workspace()));
  EXPECT_EQ(*platform::readFile(workspace() + "/AGENTS.md"), embeddedDoc("AGENTS.md"));
  EXPECT_EQ(*platform::readFile(workspace() + "/CLAUDE.md"), embeddedDoc("CLAUDE.md"));
  EXPECT_FALSE(platform::pathExists(setupFile())) << "reading must not write the setup file";
  EXPECT_TRUE(logged_.empty());
}

TEST_F(SetupMethods, CompanionDocumentsOfTheUserAreNeverOverwrittenAndMissingOnesRestored) {
  home_.write("quillet/AGENTS.md", "my own notes\n");
  home_.write("quillet/CLAUDE.md", "");  // emptied on purpose by the user
  // What counts is whether the document exists, not what it holds, so the emptied CLAUDE.md stays
  // empty. Only after it is deleted below does the next call write the bundled text again.
  app_->GetSetupWorkspace();
  EXPECT_EQ(*platform::readFile(workspace() + "/AGENTS.md"), "my own notes\n");
  EXPECT_EQ(*platform::readFile(workspace() + "/CLAUDE.md"), "");

  std::filesystem::remove(workspace() + "/CLAUDE.md");
  app_->GetSetupWorkspace();
  EXPECT_EQ(*platform::readFile(workspace() + "/AGENTS.md"), "my own notes\n");
  EXPECT_EQ(*platform::readFile(workspace() + "/CLAUDE.md"), embeddedDoc("CLAUDE.md"));
  struct stat st{};
  ASSERT_EQ(::stat((workspace() + "/CLAUDE.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SetupMethods, BundledDocumentsCarryTheWorkspaceNotes) {
  const std::string doc = embeddedDoc("AGENTS.md");
  // Both names carry the same text, so a change to one document has to be made in the other as
  // well.
  EXPECT_EQ(doc, embeddedDoc("CLAUDE.md"));
  EXPECT_TRUE(doc.starts_with("# quillet Workspace Notes\n"));
  // These are plain substring searches: the notes can be reworded freely as long as each of these
  // names still appears.
  for (const char* point : {"SKILL.md", "~/quillet", "~/quillet/tmp", "./tmp", "/tmp", "Trash",
                            "/bin", "/sbin", "/usr", "/etc", "/boot", "/lib*", "skill"}) {
    EXPECT_NE(doc.find(point), std::string::npos) << point;
  }
}

TEST_F(SetupMethods, SaveWorkspaceAlwaysStoresTheDefaultWorkspace) {
  TempDir elsewhere;
  const std::string requested = elsewhere.str() + "/projects";
  // The requested path is accepted but not used: it is not created, and the setup file records the
  // default workspace in its place.
  ASSERT_TRUE(app_->SaveWorkspace(requested));
  EXPECT_FALSE(platform::pathExists(requested));
  EXPECT_EQ(setupJson()["workspacePath"], workspace());
  EXPECT_EQ(app_->GetSetupWorkspace(), workspace());
  EXPECT_TRUE(platform::pathExists(workspace() + "/AGENTS.md"));
}

TEST_F(SetupMethods, PreferencesAreSortedAndKeepOtherFields) {
  home_.write(".config/quillet/setup.json",
              R"({"completed": true, "workspacePath": "/x/quillet", "aiTools": ["codex"]})");
  // The key b is saved before a, yet a comes first in the file, so the order is that of the keys
  // and not of the saves.
  ASSERT_TRUE(app_->SavePreference("b", "2"));
  ASSERT_TRUE(app_->SavePreference("a", "1"));
  // The whole text is compared, which fixes the two-space indent, the missing final newline and
  // the order of the fields. A plain nlohmann::json object would sort its keys and put aiTools
  // first.
  EXPECT_EQ(readSetupFile(),
            "{\n"
            "  \"completed\": true,\n"
            "  \"workspacePath\": \"/x/quillet\",\n"
            "  \"aiTools\": [\n"
            "    \"codex\"\n"
            "  ],\n"
            "  \"preferences\": {\n"
            "    \"a\": \"1\",\n"
            "    \"b\": \"2\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(app_->GetPreference("a"), "1");
  EXPECT_EQ(app_->GetPreference("missing"), "");
  ASSERT_TRUE(app_->SavePreference("a", "changed"));
  EXPECT_EQ(app_->GetPreference("a"), "changed");
}

TEST_F(SetupMethods, CompleteOnboardingKeepsPreferencesAndWritesOnlyWhatItMust) {
  ASSERT_TRUE(app_->SavePreference("termsAcceptedAt", "2026-03-01T09:00:00Z"));
  // The workspace argument is ignored here too. A false skip flag is left out of the file instead
  // of being stored as false.
  ASSERT_TRUE(app_->CompleteOnboarding("/ignored", {"claude", "codex"}, false));
  auto doc = setupJson();
  EXPECT_EQ(doc["completed"], true);
  EXPECT_EQ(doc["aiTools"], nlohmann::json({"claude", "codex"}));
  EXPECT_FALSE(doc.contains("depsSkipped"));
  EXPECT_EQ(doc["workspacePath"], workspace());
  EXPECT_EQ(doc["preferences"]["termsAcceptedAt"], "2026-03-01T09:00:00Z");
  // The time has whole seconds and either Z or a numeric offset. regex_match has to cover the full
  // string, so fractions of a second would fail.
  static const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  EXPECT_TRUE(std::regex_match(doc["completedAt"].get<std::string>(), rfc3339)) << doc["completedAt"];
  EXPECT_TRUE(platform::pathExists(workspace() + "/CLAUDE.md"));
  EXPECT_TRUE(app_->IsSetupComplete());

  // A second onboarding replaces the tool list instead of merging it. An empty list removes the
  // field altogether.
  ASSERT_TRUE(app_->CompleteOnboarding("", {}, true));
  doc = setupJson();
  EXPECT_FALSE(doc.contains("aiTools"));
  EXPECT_EQ(doc["depsSkipped"], true);
}

TEST_F(SetupMethods, CompleteSetupKeepsToolsAndFlags) {
  ASSERT_TRUE(app_->CompleteOnboarding("", {"codex"}, true));
  ASSERT_TRUE(app_->ResetSetup());
  EXPECT_FALSE(app_->IsSetupComplete());
  // The reset deleted the file, so this one is written by hand with neither the completed flag nor
  // a workspace. CompleteSetup takes no arguments: it must add those two and keep the tools and
  // the flag it finds.
  home_.write(".config/quillet/setup.json", R"({"aiTools": ["codex"], "depsSkipped": true})");
  ASSERT_TRUE(app_->CompleteSetup());
  auto doc = setupJson();
  EXPECT_EQ(doc["completed"], true);
  EXPECT_EQ(doc["aiTools"], nlohmann::json({"codex"}));
  EXPECT_EQ(doc["depsSkipped"], true);
  EXPECT_EQ(doc["workspacePath"], workspace());
}

TEST_F(SetupMethods, ResetWithoutAFileReportsTheDeletionError) {
  auto reset = app_->ResetSetup();
  ASSERT_FALSE(reset.has_value());
  // The message names the action and the path, followed by the system's own error text. A reset
  // with nothing to delete is therefore a failure, not a success.
  EXPECT_EQ(reset.error().message, "remove " + setupFile() + ": No such file or directory");
}

TEST_F(SetupMethods, CorruptFileReadsAsEmptyAndIsReplacedByTheNextWrite) {
  // The text breaks off after "completed": true, but nothing is salvaged from it: the setup reads
  // as incomplete and the preference as empty.
  home_.write(".config/quillet/setup.json", "{\"completed\": true, \"preferences\": {\"a\": ");
  EXPECT_FALSE(app_->IsSetupComplete());
  EXPECT_EQ(app_->GetPreference("a"), "");
  EXPECT_EQ(app_->GetSetupWorkspace(), workspace());
  // The save starts from blank settings, so completed becomes false and the fields without a value
  // are left out.
  ASSERT_TRUE(app_->SavePreference("workspaceOnly", "false"));
  EXPECT_EQ(readSetupFile(),
            "{\n  \"completed\": false,\n  \"preferences\": {\n    \"workspaceOnly\": \"false\"\n  }\n}");
}

TEST_F(SetupMethods, ManyThreadsSavingPreferencesAtOnceAllPersist) {
  constexpr int kThreads = 16;
  constexpr int kPerThread = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string key = "k" + std::to_string(t) + "." + std::to_string(i);
        // Every save rewrites one shared file. If two threads started from the same old content,
        // the later write would drop the other's key, so saves have to take turns. All 160 values
        // differ: thread 3 at step 7 stores 307 under k3.7.
        EXPECT_TRUE(app_->SavePreference(key, std::to_string(t * 100 + i)));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      EXPECT_EQ(app_->GetPreference("k" + std::to_string(t) + "." + std::to_string(i)),
                std::to_string(t * 100 + i));
    }
  }
}

TEST_F(SetupMethods, WorkspaceFailuresAreLoggedAndNeverFailTheCall) {
  // A plain file at this path makes creating the folder fail. Onboarding still succeeds and
  // records the path as usual.
  home_.write("quillet", "a file where the workspace folder should be");
  ASSERT_TRUE(app_->CompleteOnboarding("", {"claude"}, false));
  EXPECT_EQ(setupJson()["workspacePath"], workspace());
  // The two lines come in the order of the steps: first the folder, then the documents, which are
  // still attempted after the folder has failed.
  ASSERT_EQ(logged_.size(), 2u);
  EXPECT_TRUE(logged_[0].starts_with("workspace setup: mkdir " + workspace())) << logged_[0];
  EXPECT_TRUE(logged_[1].starts_with("workspace docs setup: cannot ")) << logged_[1];
}

TEST_F(SetupMethods, ConfigFolderFailureIsWrappedOnlyForCompletion) {
  // With a plain file named .config, no folder can be made below it. Both completion methods put
  // their own prefix before the mkdir error, while SavePreference passes the same error on
  // unchanged.
  home_.write(".config", "not a folder");
  auto completed = app_->CompleteOnboarding("", {"claude"}, false);
  ASSERT_FALSE(completed.has_value());
  EXPECT_EQ(completed.error().message,
            "failed to create config dir: mkdir " + home_.str() + "/.config/quillet: Not a directory");
  auto completedSetup = app_->CompleteSetup();
  ASSERT_FALSE(completedSetup.has_value());
  EXPECT_TRUE(completedSetup.error().message.starts_with("failed to create config dir: "));
  auto saved = app_->SavePreference("a", "1");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "mkdir " + home_.str() + "/.config/quillet: Not a directory");
}

TEST_F(SetupMethods, MockModeCompletionFollowsOnlyTheEnvironment) {
  ASSERT_TRUE(app_->CompleteOnboarding("", {"claude"}, false));
  ASSERT_TRUE(app_->IsSetupComplete());

  // The app was built before this variable was set, so the mode must be read at each call and not
  // once at construction.
  ScopedEnv mock("QUILLET_MOCK", "true");
  EXPECT_TRUE(app_->IsMockMode());
  EXPECT_FALSE(app_->IsSetupComplete()) << "the stored flag does not count in mock mode";
  {
    // This variable lasts only for the inner block. Once it is gone the setup counts as incomplete
    // again, which the last check of the test depends on.
    ScopedEnv complete("QUILLET_MOCK_COMPLETE", "true");
    EXPECT_TRUE(app_->IsSetupComplete());
  }
  // The other setup-file methods have no mock branch.
  ASSERT_TRUE(app_->ResetSetup());
  // The reset has just removed the real file, so a setup file found after this call could only
  // have been written by the mock onboarding.
  ASSERT_TRUE(app_->CompleteOnboarding("", {"codex"}, true));
  EXPECT_FALSE(platform::pathExists(setupFile())) << "mock onboarding must write nothing";
  EXPECT_FALSE(app_->IsSetupComplete());
}

TEST_F(SetupMethods, MockModeNeedsTheExactText) {
  // Only the lower-case word true turns the mode on. Other capitals, other words for yes and a
  // trailing space all leave it off.
  for (const char* value : {"TRUE", "1", "yes", "true "}) {
    ScopedEnv mock("QUILLET_MOCK", value);
    EXPECT_FALSE(app_->IsMockMode()) << value;
  }
}

TEST_F(SetupMethods, SelectDirectoryAsksTheShellWithTheWorkspaceTitle) {
  struct Shell : ShellContext {
    struct NullSink : EventSink {
      void emit(std::string) override {}
      void emit(std::string, nlohmann::json) override {}
      void emitArgs(std::string, nlohmann::json::array_t) override {}
    } sink;
    std::string title;
    Result<std::string> answer = std::string("/chosen");
    EventSink& events() override { return sink; }
    Result<std::string> chooseDirectory(const std::string& t) override {
      title = t;
      return answer;
    }
    void quit() override {}
  } shell;
  EXPECT_FALSE(app_->SelectDirectory().has_value()) << "no shell before start-up";
  {
    // Start-up's own background work (tool updates and the like) stays out of this test.
    ScopedEnv mock("QUILLET_MOCK", "true");
    app_->startup(shell);
  }
  // The mock variable is gone by now, so the choice goes through the normal path to the shell
  // passed at start-up.
  auto chosen = app_->SelectDirectory();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, "/chosen");
  EXPECT_EQ(shell.title, "Select Workspace Directory");
  // A refusal by the shell reaches the caller with its text unchanged.
  shell.answer = fail("no folder chooser here");
  auto refused = app_->SelectDirectory();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "no folder chooser here");
  // The shell is a local of this test and is destroyed before the fixture's app, so the app is
  // shut down while the shell still exists.
  app_->shutdown();
}

}  // namespace
}  // namespace quillet
