// From an empty HOME on a Linux machine whose own Python is too old (Debian 12's 3.11): the
// managed environment is built from uv's own Python, the Python row reads installed, and the
// real Market Data and Website Reader set-up scripts, typed into a real bash tab, run to their
// end and leave their skills installed. uv is a stand-in (nothing can be downloaded here); the
// shell, the scripts and the guardrails around the tab are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../support/FakeMachine.h"
#include "../support/FakeUv.h"
#include "../support/FileText.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "guardrails/GuardrailInstaller.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/SetupPlatform.h"
#include "python/PythonEnvironment.h"
#include "python/VenvPaths.h"
#include "setup/DependencyChecker.h"
#include "skills/SkillExtractor.h"
#include "terminal/TerminalService.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::FakeMachineTest;
using quillet::testing::readText;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::writeFakeTool;

// The start of every command file the application writes; the Skills view's installed check.
constexpr const char* kCommandFileHeader = "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n";

class SkillPythonSetupTest : public FakeMachineTest {
 protected:
  SkillPythonSetupTest() {
    platform::LinuxSetupOptions o;
    o.pythonDirs = {(root_.path() / "usr/bin").string()};
    o.uvPaths = {};
    linux_ = platform::linuxSetupPlatform(o);
    writeFakeTool(root_.path() / "usr/bin/python3", "[ \"$1\" = --version ] && echo 'Python 3.11.2'\nexit 0\n");
    quillet::testing::writeFakeUv(bin_ / "uv", log_);
  }

  // Types `command` and waits for its exit status to show up in the tab's output.
  void runInTab(const std::string& command, const std::string& tag) {
    ASSERT_TRUE(terminal.WriteToSession("tab", command + "; echo \"" + tag + "-status-$?-end\"\n").has_value());
    ASSERT_TRUE(sink.waitForOutput("tab", tag + "-status-")) << sink.output("tab");
    ASSERT_TRUE(sink.waitForOutput("tab", tag + "-status-0-end")) << sink.output("tab");
  }

  bool installed(const std::string& commandFile) const {
    const std::string path = home_.str() + "/.claude/commands/" + commandFile;
    return fs::exists(path) && readText(path).starts_with(kCommandFileHeader);
  }

  // The app's own PATH is a plain system one; the stand-in uv is on it.
  ScopedEnv path_{"PATH", (bin_.string() + ":/usr/bin:/bin").c_str()};
  ScopedEnv shell_{"SHELL", "/bin/bash"};
  ScopedEnv noEnvFile_{"ENV", nullptr};
  platform::SetupPlatform linux_;
  platform::ProcessRunner runner;
  RecordingEventSink sink;
  terminal::TerminalService terminal{sink};
};

TEST_F(SkillPythonSetupTest, MarketDataAndWebsiteReaderInstallInABashTabWithUvsPython) {
  setup::DependencyChecker checker(runner, setup::checkerOptionsFor(linux_));
  EXPECT_FALSE(checker.checkDep("python").found);

  python::PythonEnvironment env(runner, python::environmentOptionsFor(linux_));
  ASSERT_TRUE(env.EnsureVenv());
  auto row = checker.checkDep("python");
  EXPECT_TRUE(row.found);
  EXPECT_EQ(row.version, "Python 3.13.1");

  ASSERT_TRUE(skills::SkillExtractor([this] { return home_.str(); }).extract());
  ASSERT_TRUE(guardrails::GuardrailInstaller([this] { return home_.str(); }).extract());
  const std::string workspace = home_.str() + "/quillet";
  ASSERT_TRUE(platform::makeDirectories(workspace, 0755));
  ASSERT_TRUE(terminal
                  .CreateSession("tab", "", home_.str() + "/.config/quillet/guardrails/zsh", workspace, true, "")
                  .has_value());
  ASSERT_TRUE(terminal.ResizeSession("tab", 40, 200).has_value());

  EXPECT_FALSE(installed("market.md"));
  runInTab("bash ~/.config/quillet/skills/setup_market_data.sh", "market");
  EXPECT_NE(sink.output("tab").find("Market Data is ready!"), std::string::npos) << sink.output("tab");
  EXPECT_TRUE(installed("market.md"));
  EXPECT_TRUE(fs::exists(home_.path() / ".codex/skills/market-data/SKILL.md"));

  EXPECT_FALSE(installed("webreader.md"));
  runInTab("bash ~/.config/quillet/skills/setup_webreader.sh", "reader");
  EXPECT_NE(sink.output("tab").find("Website Reader is ready!"), std::string::npos) << sink.output("tab");
  EXPECT_TRUE(installed("webreader.md"));
  EXPECT_TRUE(fs::exists(home_.path() / ".config/quillet/skills/webreader.py"));

  // Both installed into the managed environment, through uv.
  const auto ran = calls();
  const std::string pip = "uv pip install --python " + python::PythonPath() + " ";
  EXPECT_NE(std::find(ran.begin(), ran.end(), pip + "openbb openbb-yfinance openbb-cli"), ran.end());
  EXPECT_NE(std::find(ran.begin(), ran.end(), pip + "playwright==1.52.0 playwright-stealth==2.0.1"), ran.end());
  EXPECT_NE(std::find(ran.begin(), ran.end(), "venv-python -c import playwright; import playwright_stealth"),
            ran.end());

  terminal.CloseSession("tab");
  ASSERT_TRUE(sink.waitForExit("tab"));
}

}  // namespace
}  // namespace quillet
