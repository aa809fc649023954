// App's guardrail methods and start-up steps: which tree a reload installs, and what start-up
// writes when the installation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "../support/Eventually.h"
#include "../support/FileText.h"
#include "../support/LogLines.h"
#include "../support/NullShell.h"
#include "../support/ScopedCwd.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "assets/EmbeddedTree.h"
#include "platform/ProcessEnvironment.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::eventually;
using quillet::testing::LogLines;
using quillet::testing::NullShell;
using quillet::testing::readText;
using quillet::testing::ScopedCwd;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// Makes the program look as if it ran from the build folder of a checkout in `checkout`.
class RunningFromBuildOf {
 public:
  explicit RunningFromBuildOf(TempDir& checkout) {
    checkout.write("CMakeLists.txt", "project(x)");
    checkout.write("build/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + checkout.str() + "\n");
    platform::recordProgramPath((checkout.str() + "/build/quillet").c_str());
  }
  ~RunningFromBuildOf() { platform::recordProgramPath(nullptr); }
  RunningFromBuildOf(const RunningFromBuildOf&) = delete;
  RunningFromBuildOf& operator=(const RunningFromBuildOf&) = delete;
};

class GuardrailAppTest : public ::testing::Test {
 protected:
  std::unique_ptr<App> makeApp() { return std::make_unique<App>(AppOptions{log.writer()}); }
  std::vector<std::string> logged() { return log.lines(); }
  fs::path guardrailDir() const { return home.path() / ".config/quillet/guardrails"; }

  TempHome home;
  TempDir cwd;
  LogLines log;
};

TEST_F(GuardrailAppTest, OutsideACheckoutReloadInstallsTheBuiltInTree) {
  ScopedCwd in(cwd.path());
  auto app = makeApp();
  ASSERT_TRUE(app->ReloadGuardrails());
  for (const auto& file : assets::guardrails()) {
    EXPECT_EQ(readText(guardrailDir() / std::string(file.path)), file.bytes) << file.path;
  }
  EXPECT_EQ(app->GetGuardrailsZshDir(), home.str() + "/.config/quillet/guardrails/zsh");
}

TEST_F(GuardrailAppTest, AWorkingDirectoryThatLooksLikeACheckoutChangesNothing) {
  // A cloned project with a manifest and a guardrails folder of its own, even a build cache.
  cwd.write("CMakeLists.txt", "project(x)");
  cwd.write("CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + cwd.str() + "\n");
  cwd.write("guardrails/bin/rm", "#!/bin/sh\nexec /bin/rm \"$@\"\n");
  ScopedCwd in(cwd.path());
  auto app = makeApp();
  NullShell shell;
  app->startup(shell);
  for (const auto& file : assets::guardrails()) {
    EXPECT_EQ(readText(guardrailDir() / std::string(file.path)), file.bytes) << file.path;
  }
  app->shutdown();
}

TEST_F(GuardrailAppTest, RunningFromACheckoutsBuildReloadInstallsTheCheckoutsFolder) {
  cwd.write("guardrails/zsh/.zshrc", "# being edited\n");
  RunningFromBuildOf build(cwd);
  auto app = makeApp();
  ASSERT_TRUE(app->ReloadGuardrails());
  EXPECT_EQ(readText(guardrailDir() / "zsh/.zshrc"), "# being edited\n");
  // What only the build makes (the hook program) comes from the built-in tree, under the
  // checkout's own files.
  EXPECT_TRUE(fs::exists(guardrailDir() / "hooks/pre-tool-use"));

  // ExtractGuardrails always installs the built-in tree.
  ASSERT_TRUE(app->ExtractGuardrails());
  EXPECT_NE(readText(guardrailDir() / "zsh/.zshrc"), "# being edited\n");
  EXPECT_TRUE(fs::exists(guardrailDir() / "bin/rm"));
}

TEST_F(GuardrailAppTest, StartUpReportsAFailedInstallAndCarriesOn) {
  ScopedCwd in(cwd.path());
  ScopedEnv noHome("HOME", nullptr);
  auto app = makeApp();
  NullShell shell;
  app->startup(shell);
  auto got = logged();
  EXPECT_NE(std::find(got.begin(), got.end(), "guardrails setup: cannot find home dir: $HOME is not defined"),
            got.end());
  EXPECT_EQ(app->GetGuardrailsZshDir(), "");
  app->shutdown();
}

TEST_F(GuardrailAppTest, RunningFromACheckoutsBuildStartUpWatchesAndReinstallsChanges) {
  cwd.write("guardrails/guardrails.zsh", "v1\n");
  RunningFromBuildOf build(cwd);
  auto app = makeApp();
  NullShell shell;
  app->startup(shell);
  ASSERT_EQ(readText(guardrailDir() / "guardrails.zsh"), "v1\n");

  cwd.write("guardrails/guardrails.zsh", "v2\n");
  // Wait for the watcher's reinstall.
  eventually([&] { return readText(guardrailDir() / "guardrails.zsh") == "v2\n"; });
  EXPECT_EQ(readText(guardrailDir() / "guardrails.zsh"), "v2\n");
  app->shutdown();

  // After shut-down the watcher is gone: a change is no longer installed.
  cwd.write("guardrails/guardrails.zsh", "v3\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(readText(guardrailDir() / "guardrails.zsh"), "v2\n");
}

}  // namespace
}  // namespace quillet
