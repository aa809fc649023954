// The App's dependency, Command Line Tools and Python methods: their mock branches, the
// setup-file flag they share with the rest of setup, and the start-up Python task.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../support/Eventually.h"
#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/NullShell.h"
#include "../support/TempHome.h"
#include "app/App.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::eventually;
using quillet::testing::FakeMachineTest;
using quillet::testing::NullShell;
using quillet::testing::readLines;
using quillet::testing::readText;
using quillet::testing::ScopedEnv;
using quillet::testing::writeFakeTool;
using quillet::testing::writeRecordingTool;

// Every test gets a HOME, a PATH of fakes only, and no mock mode unless it asks.
class AppDependencyMethods : public FakeMachineTest {
 protected:
  // PATH and the mock variables are replaced before app_ is constructed, since members are built
  // in the order they are declared. With only the fakes' folder on PATH, programs installed on the
  // real machine cannot be found by name.
  ScopedEnv path_{"PATH", bin_.c_str()};
  ScopedEnv mock_{"QUILLET_MOCK", nullptr};
  ScopedEnv mockComplete_{"QUILLET_MOCK_COMPLETE", nullptr};
  // The app's log callback appends to this list, so it is declared before app_ and outlives it.
  std::vector<std::string> logged_;
  App app_{AppOptions{[this](const std::string& line) { logged_.push_back(line); }}};
};

TEST_F(AppDependencyMethods, MockModeAnswersWithoutTouchingTheMachine) {
  // The app was constructed with mock mode off, so this also shows that the variable is read at
  // the time of the call.
  ScopedEnv mock("QUILLET_MOCK", "true");
  // These fakes write a line to the log when they run, so the empty log checked below shows that
  // neither was started.
  writeRecordingTool(bin_ / "brew", "brew", log_, "Homebrew 4.4.9");
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools");

  auto rows = app_.CheckDependencies();
  ASSERT_EQ(rows.size(), 10u);
  for (const auto& row : rows) EXPECT_EQ(row.status, "missing") << row.id;
  auto ready = app_.AreDepsReady();
  EXPECT_FALSE(ready.ready);
  EXPECT_FALSE(ready.xcodeInstalled);
  EXPECT_EQ(ready.missing.size(), 10u);
  EXPECT_TRUE(app_.WereDepsSkipped());
  EXPECT_TRUE(app_.MarkDepsComplete());
  EXPECT_TRUE(app_.EnsurePythonVenv());
  EXPECT_TRUE(app_.InstallPythonPackages({"requests"}));
  EXPECT_FALSE(app_.PythonModuleExists("json"));
  EXPECT_FALSE(app_.IsXcodeInstalled());

  EXPECT_TRUE(readLines(log_).empty()) << "mock mode ran a program";
  EXPECT_FALSE(fs::exists(home_.path() / ".config")) << "mock mode wrote a file";
  EXPECT_FALSE(fs::exists(home_.path() / "quillet"));
}

TEST_F(AppDependencyMethods, MockCommandLineToolsAppearHalfASecondAfterTheTrigger) {
  ScopedEnv mock("QUILLET_MOCK", "true");
  EXPECT_FALSE(app_.IsXcodeInstalled());
  ASSERT_TRUE(app_.TriggerXcodeInstall());
  auto triggered = std::chrono::steady_clock::now();
  EXPECT_FALSE(app_.IsXcodeInstalled());
  // The wait is counted from just after the trigger returned, so at least 520 ms have passed since
  // the trigger itself, a little over the half second needed.
  std::this_thread::sleep_until(triggered + std::chrono::milliseconds(520));
  EXPECT_TRUE(app_.IsXcodeInstalled());
  EXPECT_TRUE(app_.MockIsXcodeInstalled());
}

// WereDepsSkipped serves as the probe: it answers true in mock mode, and false outside it while
// there is no setup file.
TEST_F(AppDependencyMethods, OnlyTheExactTextTrueTurnsMockModeOn) {
  for (const char* value : {"TRUE", "1", "yes", ""}) {
    ScopedEnv mock("QUILLET_MOCK", value);
    EXPECT_FALSE(app_.WereDepsSkipped()) << value;
  }
}

// A missing file and one that is not valid JSON both read as not skipped, without an error.
TEST_F(AppDependencyMethods, WereDepsSkippedReadsTheSetupFile) {
  EXPECT_FALSE(app_.WereDepsSkipped());
  home_.write(".config/quillet/setup.json", "{ not json");
  EXPECT_FALSE(app_.WereDepsSkipped());
  home_.write(".config/quillet/setup.json", R"({"completed": true, "depsSkipped": true})");
  EXPECT_TRUE(app_.WereDepsSkipped());
}

// The flag is removed from the file, not set to false, and the keys written by the other setup
// calls must survive the rewrite.
TEST_F(AppDependencyMethods, MarkDepsCompleteClearsTheFlagAndKeepsEverythingElse) {
  ASSERT_TRUE(app_.SavePreference("defaultClient", "codex"));
  ASSERT_TRUE(app_.CompleteOnboarding("", {"claude"}, true));
  EXPECT_TRUE(app_.WereDepsSkipped());
  ASSERT_TRUE(app_.MarkDepsComplete());
  EXPECT_FALSE(app_.WereDepsSkipped());
  auto stored = nlohmann::json::parse(readText(home_.path() / ".config/quillet/setup.json"));
  EXPECT_FALSE(stored.contains("depsSkipped"));
  EXPECT_EQ(stored["completed"], true);
  EXPECT_EQ(stored["aiTools"], nlohmann::json::array({"claude"}));
  EXPECT_EQ(stored["preferences"]["defaultClient"], "codex");
  EXPECT_EQ(fs::status(home_.path() / ".config/quillet/setup.json").permissions() & fs::perms::all,
            fs::perms(0644));
}

// Threads 1, 3, 5 and 7 clear the flag while 0, 2, 4 and 6 save k0, k2, k4 and k6, which makes
// four preferences. All eight change the same file, so a writer working from an old copy would
// drop a preference or bring the flag back.
TEST_F(AppDependencyMethods, MarkDepsCompleteAndPreferencesSavedTogetherBothPersist) {
  ASSERT_TRUE(app_.CompleteOnboarding("", {}, true));
  std::vector<std::jthread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([this, i] {
      if (i % 2) {
        EXPECT_TRUE(app_.MarkDepsComplete());
      } else {
        EXPECT_TRUE(app_.SavePreference("k" + std::to_string(i), "v"));
      }
    });
  }
  // Clearing the vector joins the threads, so the file is read after the last write.
  writers.clear();
  auto stored = nlohmann::json::parse(readText(home_.path() / ".config/quillet/setup.json"));
  EXPECT_EQ(stored["preferences"].size(), 4u);
  EXPECT_FALSE(stored.contains("depsSkipped"));
}

// Clearing the flag does not create the settings folder, unlike SavePreference, which succeeds as
// the first call of an earlier test. The error names the path, and nothing is left on disk.
TEST_F(AppDependencyMethods, MarkDepsCompleteWithoutTheSetupFolderReturnsTheWriteError) {
  auto status = app_.MarkDepsComplete();
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find(home_.str() + "/.config/quillet"), std::string::npos)
      << status.error().message;
  EXPECT_FALSE(fs::exists(home_.path() / ".config"));
}

// On Linux the tools row is the build tools: present when cc, make, curl, file and git all
// resolve; the install queue installs them, so the trigger has nothing to start.
TEST_F(AppDependencyMethods, TheBuildToolsRowFollowsTheFiveProgramsAndTheTriggerStartsNothing) {
  EXPECT_FALSE(app_.IsXcodeInstalled());
  EXPECT_TRUE(app_.TriggerXcodeInstall());
  auto ready = app_.AreDepsReady();
  EXPECT_FALSE(ready.xcodeInstalled);
  EXPECT_EQ(ready.missing.size(), 10u);

  for (const char* tool : {"cc", "make", "curl", "file", "git"}) writeRecordingTool(bin_ / tool, tool, log_, "1.0");
  EXPECT_TRUE(app_.IsXcodeInstalled());
  EXPECT_TRUE(app_.TriggerXcodeInstall());
  EXPECT_TRUE(app_.AreDepsReady().xcodeInstalled);
  // Presence of the build tools is decided by finding them, so cc and make must not have been run.
  // The other three fakes are not held to this.
  for (const auto& line : readLines(log_)) EXPECT_FALSE(line.starts_with("cc ") || line.starts_with("make ")) << line;
  auto rows = app_.CheckDependencies();
  EXPECT_EQ(rows[1].name, "Build tools");
  EXPECT_EQ(rows[1].status, "installed");
}

TEST_F(AppDependencyMethods, InstallEstimatesHaveThirteenEntries) {
  auto estimates = app_.GetInstallEstimates();
  EXPECT_EQ(estimates.size(), 13u);
  EXPECT_EQ(estimates.at("xcode-tools"), 300);
}

TEST_F(AppDependencyMethods, StartUpBuildsThePythonEnvironmentOnlyOnceSetupIsComplete) {
  // The fake records its arguments, answers --version with 3.13.1, and takes its third argument in
  // other calls as the environment folder, as in python3 -m venv DIR. It copies itself there as
  // bin/python3, so that file shows the environment was built.
  writeFakeTool(bin_ / "python3",
                "echo \"python3 $*\" >> '" + log_.string() + "'\n"
                "[ \"$1\" = --version ] && echo 'Python 3.13.1' && exit 0\n"
                "mkdir -p \"$3/bin\" && cp \"$0\" \"$3/bin/python3\"\n");
  {
    // An empty delay lets the start-up task run without waiting. There is no setup file in this
    // first round, so no environment may appear.
    App app(AppOptions{.logLine = [](const std::string&) {}, .startupChoreDelay = {}});
    NullShell shell;
    app.startup(shell);
    app.shutdown();
  }
  EXPECT_FALSE(fs::exists(home_.path() / "quillet/venv"));

  home_.write(".config/quillet/setup.json", R"({"completed": true})");
  {
    App app(AppOptions{.logLine = [](const std::string&) {}, .startupChoreDelay = {}});
    NullShell shell;
    app.startup(shell);
    app.shutdown();  // waits for the environment task
  }
  EXPECT_TRUE(fs::exists(home_.path() / "quillet/venv/bin/python3"));
}

TEST_F(AppDependencyMethods, TheEnvironmentCheckWaitsOutTheFirstSecondsAndAQuitBeforeThenSkipsIt) {
  writeFakeTool(bin_ / "python3",
                "echo \"python3 $*\" >> '" + log_.string() + "'\n"
                "[ \"$1\" = --version ] && echo 'Python 3.13.1' && exit 0\n"
                "mkdir -p \"$3/bin\" && cp \"$0\" \"$3/bin/python3\"\n");
  home_.write(".config/quillet/setup.json", R"({"completed": true})");
  const auto started = std::chrono::steady_clock::now();
  {
    // Ten minutes is far longer than the test may take, so the task can only be skipped. If
    // quitting sat out the delay, the one-minute limit below would fail.
    App app(AppOptions{.logLine = [](const std::string&) {}, .startupChoreDelay = std::chrono::minutes(10)});
    NullShell shell;
    app.startup(shell);
    app.shutdown();
  }
  // Quitting does not sit out the wait, and nothing was started meanwhile.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
  // The fake creates this log on its first call, so its absence means python3 was not even asked
  // for its version.
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_FALSE(fs::exists(home_.path() / "quillet/venv"));
}

TEST_F(AppDependencyMethods, AFailedStartUpEnvironmentIsOneLineOnStandardError) {
  home_.write(".config/quillet/setup.json", R"({"completed": true})");
  // The list is declared outside the app's scope because the callback may still write to it while
  // the app is being destroyed.
  std::vector<std::string> lines;
  {
    App app(AppOptions{.logLine = [&](const std::string& line) { lines.push_back(line); }, .startupChoreDelay = {}});
    NullShell shell;
    app.startup(shell);
  }  // destruction joins the task too
  // There is no python3 on the fake PATH, so the task fails. The whole line is matched, but it is
  // searched for because start-up may log other lines as well.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "python venv setup: python 3.13+ not found"), lines.end());
}

}  // namespace
}  // namespace quillet
