// The install command table, the queue's password and Command Line Tools adaptations, and the
// Command Line Tools script itself, run by zsh against fake system tools.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/TempHome.h"
#include "platform/ProcessRunner.h"
#include "setup/DependencyCatalog.h"
#include "setup/InstallCommands.h"

namespace quillet::setup {
namespace {

namespace fs = std::filesystem;
using quillet::testing::FakeMachineTest;
using quillet::testing::readLines;
using quillet::testing::ScopedEnv;
using quillet::testing::writeFakeTool;
using quillet::testing::writeRecordingTool;

const std::string kBrewInstaller =
    "/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"";

TEST(InstallCommandTable, CatalogueIdsFirstThenTheAiTools) {
  std::vector<std::string> ids;
  for (const auto& row : installCommandTable()) ids.push_back(row.id);
  std::vector<std::string> expected;
  for (const auto& dep : dependencyCatalog()) expected.push_back(dep.id);
  for (const char* id : {"claude", "codex", "opencode"}) expected.emplace_back(id);
  EXPECT_EQ(ids, expected);

  EXPECT_EQ(findInstallCommand("homebrew")->command, kBrewInstaller);
  EXPECT_EQ(findInstallCommand("claude")->command, "curl -fsSL https://claude.ai/install.sh | bash");
  EXPECT_EQ(findInstallCommand("opencode")->command, "curl -fsSL https://opencode.ai/install | bash");
  EXPECT_EQ(findInstallCommand("codex")->command, "npm i -g @openai/codex");
  EXPECT_EQ(findInstallCommand("nerd-font")->command, "brew install --cask font-jetbrains-mono-nerd-font");
  EXPECT_EQ(findInstallCommand("xcode-tools")->command, xcodeToolsInstallScript());
  EXPECT_EQ(findInstallCommand("python")->startMessage, "Installing Python 3.13+...");
  EXPECT_EQ(findInstallCommand("homebrew")->startMessage, "Installing Homebrew package manager...");
  EXPECT_FALSE(findInstallCommand("rust"));
}

TEST(InstallCommandTable, DisplayNamesAndEstimates) {
  EXPECT_EQ(installDisplayName("nerd-font"), "JetBrains Mono Nerd Font");
  EXPECT_EQ(installDisplayName("claude"), "Claude Code");
  EXPECT_EQ(installDisplayName("rust"), "rust");
  EXPECT_EQ(installDisplayNames().size(), 13u);
  EXPECT_EQ(nlohmann::json(installEstimates()),
            nlohmann::json::parse(R"({"xcode-tools":300,"homebrew":120,"git":30,"go":45,"node":45,"python":60,
              "uv":15,"ripgrep":15,"jq":10,"nerd-font":20,"claude":30,"codex":20,"opencode":20})"));
  EXPECT_EQ(installEstimate("jq"), 10);
  EXPECT_EQ(installEstimate("rust"), 30);
}

struct QueuedCase {
  std::string id;
  std::string password;
  bool xcodeInstalled;
  std::string command;
  bool usesPassword;
};

TEST(QueuedInstallCommand, AdaptsToThePasswordAndTheCommandLineTools) {
  const std::string script = xcodeToolsInstallScript();
  const std::vector<QueuedCase> cases = {
      {"homebrew", "pw", false, "sudo -S -k -v && (" + script + ") && NONINTERACTIVE=1 " + kBrewInstaller, true},
      {"homebrew", "pw", true, "sudo -S -k -v && NONINTERACTIVE=1 " + kBrewInstaller, true},
      {"homebrew", "", true, kBrewInstaller, false},
      {"homebrew", "", false, "(" + script + ") && " + kBrewInstaller, false},
      {"git", "pw", false, "sudo -S -k -v && brew install git", true},
      {"git", "", false, "brew install git", false},
      {"nerd-font", "pw", true, "sudo -S -k -v && brew install --cask font-jetbrains-mono-nerd-font", true},
      {"python", "pw", true, "sudo -S -k -v && brew install python", true},
      {"xcode-tools", "pw", false, script, false},
      {"claude", "pw", false, "curl -fsSL https://claude.ai/install.sh | bash", false},
      {"codex", "pw", false, "npm i -g @openai/codex", false},
      {"opencode", "pw", false, "curl -fsSL https://opencode.ai/install | bash", false},
      {"rust", "pw", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + (c.password.empty() ? " without password" : " with password") +
                 (c.xcodeInstalled ? ", tools present" : ", no tools"));
    int asked = 0;
    auto got = getQueuedInstallCommand(c.id, c.password, [&] {
      ++asked;
      return c.xcodeInstalled;
    });
    EXPECT_EQ(got.command, c.command);
    EXPECT_EQ(got.usesPassword, c.usesPassword);
    EXPECT_EQ(got.startMessage, c.command.empty() ? "" : findInstallCommand(c.id)->startMessage);
    EXPECT_EQ(asked, c.id == "homebrew" ? 1 : 0) << "only Homebrew depends on the tools";
  }
}

// Runs the Command Line Tools script under zsh with fake xcode-select, sudo and softwareupdate.
class XcodeToolsScript : public FakeMachineTest {
 protected:
  XcodeToolsScript() {
    writeRecordingTool(bin_ / "sudo", "sudo", log_, "");
  }

  void fakeSoftwareUpdateListing(const std::string& listing) {
    root_.write("listing.txt", listing);
    writeFakeTool(bin_ / "softwareupdate", "echo \"softwareupdate $*\" >> '" + log_.string() + "'\ncat '" +
                                                (root_.path() / "listing.txt").string() + "'\n");
  }

  platform::ProcessResult runScript() {
    platform::ProcessSpec spec;
    spec.argv = {"/usr/bin/zsh", "-f", "-c", xcodeToolsInstallScript()};
    spec.env = std::vector<std::string>{"PATH=" + bin_.string() + ":/usr/bin:/bin", "HOME=" + home_.str()};
    auto result = runner_.run(spec);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : platform::ProcessResult{};
  }

  platform::ProcessRunner runner_;
};

TEST_F(XcodeToolsScript, DoesNothingWhenTheToolsArePresent) {
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools");
  fakeSoftwareUpdateListing("* Label: Command Line Tools for Xcode-16.0\n");
  auto result = runScript();
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(readLines(log_), std::vector<std::string>{"xcode-select -p"});
  EXPECT_EQ(result.out, "");
}

TEST_F(XcodeToolsScript, InstallsTheLabelOfTheCurrentListingLayout) {
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "", 2);
  fakeSoftwareUpdateListing(
      "Software Update Tool\n\nFinding available software\n"
      "Software Update found the following new or updated software:\n"
      "* Label: Command Line Tools for Xcode-16.2\n"
      "\tTitle: Command Line Tools for Xcode, Version: 16.2, Size: 751782KiB, Recommended: YES,\n"
      "* Label: Command Line Tools for Xcode-15.3\n");
  auto result = runScript();
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "Installing Command Line Tools for Xcode-16.2\n");
  EXPECT_EQ(readLines(log_),
            (std::vector<std::string>{"xcode-select -p",
                                      "sudo touch /tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress",
                                      "softwareupdate -l",
                                      "sudo softwareupdate -i Command Line Tools for Xcode-16.2 --verbose"}));
}

TEST_F(XcodeToolsScript, InstallsTheLabelOfTheOlderListingLayout) {
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "", 2);
  fakeSoftwareUpdateListing(
      "Software Update found the following new or updated software:\n"
      "* Command Line Tools (macOS Mojave version 10.14) for Xcode-10.3\n"
      "\tCommand Line Tools (macOS Mojave version 10.14) for Xcode (10.3), 199140K [recommended]\n");
  auto result = runScript();
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "Installing Command Line Tools (macOS Mojave version 10.14) for Xcode-10.3\n");
}

TEST_F(XcodeToolsScript, FailsWhenNoLabelIsListed) {
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "", 2);
  fakeSoftwareUpdateListing("Software Update Tool\n\nNo new software available.\n");
  auto result = runScript();
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "Unable to find Command Line Tools in softwareupdate output.\n");
  for (const auto& line : readLines(log_)) EXPECT_FALSE(line.starts_with("sudo softwareupdate")) << line;
}

}  // namespace
}  // namespace quillet::setup
