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
  std::unique_ptr<App> makeApp(bool launchesWait = false) {
    AppOptions options{log.writer()};
    options.launchesWaitForGuardrails = launchesWait;
    return std::make_unique<App>(std::move(options));
  }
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

// Asks a real bash tab for its command path, what `rm` is there and where it moves things from.
std::string pathAndRmOf(App& app, const std::string& tab, const fs::path& out) {
  EXPECT_TRUE(app.WriteToSession(tab, "{ echo \"$PATH\"; type -t rm; echo \"$__QUILLET_GUARDRAILS_DIR\"; } > '" + out.string() + ".part' && mv '" +
                                          out.string() + ".part' '" + out.string() + "'\n"));
  eventually([&] { return fs::exists(out); });
  return readText(out);
}

TEST_F(GuardrailAppTest, ATabAskedForBeforeStartUpHasInstalledTheGuardrailsWaitsForThem) {
  ScopedCwd in(cwd.path());
  ScopedEnv bash("SHELL", "/bin/bash");
  auto app = makeApp(/*launchesWait=*/true);
  // The page asks for its first tab while start-up is still to come.
  std::jthread early([&] { EXPECT_TRUE(app->CreateSession("early", home.str())); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  NullShell shell;
  app->startup(shell);
  early.join();

  const std::string seen = pathAndRmOf(*app, "early", home.path() / "seen");
  EXPECT_TRUE(seen.starts_with(guardrailDir().string() + "/bin:")) << seen;
  EXPECT_NE(seen.find("\nfunction\n" + guardrailDir().string() + "\n"), std::string::npos) << seen;
  app->shutdown();
}

TEST_F(GuardrailAppTest, WhenTheGuardrailsCannotBeInstalledATabUsesTheBuiltInCopy) {
  ScopedCwd in(cwd.path());
  ScopedEnv bash("SHELL", "/bin/bash");
  // ~/.config cannot be made a folder.
  home.write(".config", "a file\n");
  auto app = makeApp(/*launchesWait=*/true);
  NullShell shell;
  app->startup(shell);
  const auto got = logged();
  const auto used = std::find_if(got.begin(), got.end(), [](const std::string& line) {
    return line.starts_with("guardrails: this run uses the built-in copy in ");
  });
  ASSERT_NE(used, got.end());
  const std::string copy = used->substr(std::string("guardrails: this run uses the built-in copy in ").size());
  EXPECT_EQ(app->GetGuardrailsZshDir(), copy + "/zsh");

  ASSERT_TRUE(app->CreateSession("tab", home.str()));
  const std::string seen = pathAndRmOf(*app, "tab", cwd.path() / "seen");
  EXPECT_TRUE(seen.starts_with(copy + "/bin:")) << seen;
  EXPECT_NE(seen.find("\nfunction\n" + copy + "\n"), std::string::npos) << seen;
  app->shutdown();
  app.reset();
  // The copy was this run's only.
  EXPECT_FALSE(fs::exists(copy));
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
