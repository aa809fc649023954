// The page's terminal methods on the application: what they take from the user's setup, the
// debug switch from the environment, closing and shut-down.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "platform/CommandEnv.h"
#include "platform/FileSystem.h"
#include "terminal/TerminalService.h"

namespace quillet {
namespace {

using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;
using quillet::testing::eventually;

// Runs the application's terminal methods with a helper program as the user's shell. SHELL points
// to the helper, which reports its environment, working directory and process id in a JSON file.
// childEnv() waits for that report and keeps the last two for the checks. Members are built in the
// order declared, so the paths come before the variables that use them.
class AppTerminalTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir files;
  std::string reportPath = files.str() + "/report.json";
  ScopedEnv report{"QUILLET_TEST_REPORT", reportPath.c_str()};
  // The link gives the helper the file name zsh, matching the ZDOTDIR check below, a variable that
  // zsh reads.
  std::string shellPath = [this] {
    auto link = files.path() / "zsh";
    std::filesystem::create_symlink(std::string(QUILLET_TEST_HELPERS_DIR) + "/fake_shell", link);
    return link.string();
  }();
  ScopedEnv shell{"SHELL", shellPath.c_str()};
  ScopedEnv mock{"QUILLET_MOCK", nullptr};

  void savePreferences(const nlohmann::json& prefs) {
    home.write(".config/quillet/setup.json",
               nlohmann::json{{"completed", true}, {"preferences", prefs}}.dump(2));
  }
  EnvList childEnv() {
    nlohmann::json r;
    eventually([&] {
      auto text = platform::readFile(reportPath);
      if (!text) return false;
      // Parses without exceptions: a half-written report yields a discarded value, and the wait
      // goes on.
      r = nlohmann::json::parse(*text, nullptr, false);
      return !r.is_discarded();
    });
    EnvList env;
    for (const auto& e : r.value("env", nlohmann::json::array())) env.push_back(e.get<std::string>());
    cwd = r.value("cwd", "");
    pid = r.value("pid", 0);
    return env;
  }
  std::string cwd;
  // Must be checked before use with kill, where 0 means the caller's whole process group.
  pid_t pid = 0;
};

TEST_F(AppTerminalTest, WorkspaceBoundaryIsOnUnlessExactlyFalse) {
  struct Case {
    const char* stored;  // nullptr = no preference
    const char* expected;
  };
  // Only the exact text false turns the boundary off; False with a capital leaves it on.
  const Case cases[] = {{nullptr, "1"}, {"true", "1"}, {"False", "1"}, {"false", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // Without this, childEnv() could return the previous round's report.
    std::filesystem::remove(reportPath);
    savePreferences(c.stored ? nlohmann::json{{"workspaceOnly", c.stored}} : nlohmann::json::object());
    auto app = NewApp();
    ASSERT_TRUE(app->CreateSession("tab", "").has_value());
    const EnvList env = childEnv();
    EXPECT_EQ(envValue(env, "QUILLET_WORKSPACE_ONLY"), c.expected);
    EXPECT_EQ(envValue(env, "QUILLET_WORKSPACE"), home.str() + "/quillet");
    EXPECT_EQ(envValue(env, "ZDOTDIR"), home.str() + "/.config/quillet/guardrails/zsh");
    EXPECT_EQ(cwd, home.str() + "/quillet") << "an empty working directory falls back to the workspace";
    app->shutdown();
  }
}

TEST_F(AppTerminalTest, StartupCommandAndExplicitWorkDirReachTheService) {
  auto app = NewApp();
  ASSERT_TRUE(app->CreateSessionWithStartup("chat", files.str(), "true").has_value());
  // Called for its side effect: it waits for the shell and fills in cwd.
  childEnv();
  EXPECT_EQ(cwd, files.str());
  app->shutdown();
}

TEST_F(AppTerminalTest, DebugTraceStartsOnOnlyForExactlyTrue) {
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", false}, {"1", false}, {nullptr, false}};
  for (const auto& [value, on] : cases) {
    ScopedEnv debug("QUILLET_PTY_DEBUG", value);
    auto app = NewApp();
    EXPECT_EQ(app->terminal().debug(), on) << (value ? value : "(unset)");
    // Flips the switch away from its starting value, so both directions are tried.
    app->SetPtyDebug(!on);
    EXPECT_EQ(app->terminal().debug(), !on);
  }
  auto app = NewApp();
  EXPECT_EQ(app->GetPtyDebugDir(), home.str() + "/.config/quillet/pty-debug");
  ScopedEnv noHome("HOME", "");
  // The same application now gives an empty path, so HOME is looked up at each call.
  EXPECT_EQ(app->GetPtyDebugDir(), "");
}

TEST_F(AppTerminalTest, CloseAlwaysSucceedsAndShutdownEndsTheChildren) {
  auto app = NewApp();
  // Closing an unknown session succeeds, while writing to one or resizing it fails.
  EXPECT_TRUE(app->CloseSession("unknown").has_value());
  ASSERT_TRUE(app->CreateSession("tab", files.str()).has_value());
  childEnv();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(app->WriteToSession("nope", "x").error().message, "session not found: nope");
  EXPECT_EQ(app->ResizeSession("nope", 1, 1).error().message, "session not found: nope");
  app->shutdown();
  // Signal 0 only tests whether the process exists. An unreaped child would still count, so a
  // failure shows it was also waited for.
  EXPECT_NE(::kill(pid, 0), 0) << "shut-down killed and reaped the shell";
  EXPECT_EQ(app->terminal().sessionCount(), 0u);
}

}  // namespace
}  // namespace quillet
