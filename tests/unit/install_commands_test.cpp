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

// Vendor scripts are fetched first and run only when the download worked.
const std::string kBrewFetch =
    "brew_install=\"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\" && ";
// The quotes around the variable hand the whole script to bash as one argument with its line
// breaks. Fetch and run are separate constants because the queue puts NONINTERACTIVE=1 between
// them.
const std::string kBrewRun = "/bin/bash -c \"$brew_install\"";
const std::string kBrewInstaller = kBrewFetch + kBrewRun;
// With -k sudo forgets an earlier login, so -S -v has to read the password from standard input and
// check it. The && lets the install start only once the password was accepted.
const std::string kSudo = "/usr/bin/sudo -k && /usr/bin/sudo -S -v && ";

// The order is part of the check: catalogue entries in their own order, then the three AI tools.
// An id added to the catalogue without an install command fails here.
TEST(InstallCommandTable, CatalogueIdsFirstThenTheAiTools) {
  std::vector<std::string> ids;
  for (const auto& row : installCommandTable()) ids.push_back(row.id);
  std::vector<std::string> expected;
  for (const auto& dep : dependencyCatalog()) expected.push_back(dep.id);
  for (const char* id : {"claude", "codex", "opencode"}) expected.emplace_back(id);
  EXPECT_EQ(ids, expected);

  EXPECT_EQ(findInstallCommand("homebrew")->command, kBrewInstaller);
  EXPECT_EQ(findInstallCommand("claude")->command,
            "claude_install=\"$(curl -fsSL https://claude.ai/install.sh)\" && bash -c \"$claude_install\"");
  EXPECT_EQ(findInstallCommand("opencode")->command,
            "opencode_install=\"$(curl -fsSL https://opencode.ai/install)\" && bash -c \"$opencode_install\"");
  EXPECT_EQ(findInstallCommand("codex")->command, "npm i -g @openai/codex");
  EXPECT_EQ(findInstallCommand("nerd-font")->command, "brew install --cask font-jetbrains-mono-nerd-font");
  EXPECT_EQ(findInstallCommand("xcode-tools")->command, xcodeToolsInstallScript());
  EXPECT_EQ(findInstallCommand("python")->startMessage, "Installing Python 3.13+...");
  EXPECT_EQ(findInstallCommand("homebrew")->startMessage, "Installing Homebrew package manager...");
  // An unknown id gives an empty result, so callers have to test it before using ->.
  EXPECT_FALSE(findInstallCommand("rust"));
}

TEST(InstallCommandTable, DisplayNamesAndEstimates) {
  EXPECT_EQ(installDisplayName("nerd-font"), "JetBrains Mono Nerd Font");
  EXPECT_EQ(installDisplayName("claude"), "Claude Code");
  EXPECT_EQ(installDisplayName("rust"), "rust");
  // Ten catalogue ids and three AI tools, the same 13 keys as in the estimates below.
  EXPECT_EQ(installDisplayNames().size(), 13u);
  EXPECT_EQ(nlohmann::json(installEstimates()),
            nlohmann::json::parse(R"({"xcode-tools":300,"homebrew":120,"git":30,"go":45,"node":45,"python":60,
              "uv":15,"ripgrep":15,"jq":10,"nerd-font":20,"claude":30,"codex":20,"opencode":20})"));
  EXPECT_EQ(installEstimate("jq"), 10);
  // An id without an entry gets 30 as its estimate, just as its display name falls back to the id
  // itself.
  EXPECT_EQ(installEstimate("rust"), 30);
}

// One row of the table below: id, password and xcodeInstalled go in, command and usesPassword are
// expected back. In these rows usesPassword is true exactly where the command starts with kSudo,
// since only then does something read the password.
struct QueuedCase {
  std::string id;
  std::string password;
  bool xcodeInstalled;
  std::string command;
  bool usesPassword;
};

TEST(QueuedInstallCommand, AdaptsToThePasswordAndTheCommandLineTools) {
  const std::string script = xcodeToolsInstallScript();
  // The parentheses run the tools script in a subshell, so an exit inside it ends just that part,
  // and its status decides whether && goes on to Homebrew. Without a password the sudo prefix is
  // left out, and NONINTERACTIVE=1 with it. The AI tools and xcode-tools ignore a given password
  // on macOS, and an unknown id yields an empty command.
  const std::vector<QueuedCase> cases = {
      {"homebrew", "pw", false, kSudo + "(" + script + ") && " + kBrewFetch + "NONINTERACTIVE=1 " + kBrewRun, true},
      {"homebrew", "pw", true, kSudo + kBrewFetch + "NONINTERACTIVE=1 " + kBrewRun, true},
      {"homebrew", "", true, kBrewInstaller, false},
      {"homebrew", "", false, "(" + script + ") && " + kBrewInstaller, false},
      {"git", "pw", false, kSudo + "brew install git", true},
      {"git", "", false, "brew install git", false},
      {"nerd-font", "pw", true, kSudo + "brew install --cask font-jetbrains-mono-nerd-font", true},
      {"python", "pw", true, kSudo + "brew install python", true},
      {"xcode-tools", "pw", false, script, false},
      {"claude", "pw", false, findInstallCommand("claude")->command, false},
      {"codex", "pw", false, "npm i -g @openai/codex", false},
      {"opencode", "pw", false, findInstallCommand("opencode")->command, false},
      {"rust", "pw", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + (c.password.empty() ? " without password" : " with password") +
                 (c.xcodeInstalled ? ", tools present" : ", no tools"));
    // Counts how often the platform asks whether the tools are present; the lambda captures it by
    // reference, so the count is visible here after the call.
    int asked = 0;
    auto mac = platform::macSetupPlatform([&] {
      ++asked;
      return c.xcodeInstalled;
    }, xcodeToolsInstallScript());
    auto got = getQueuedInstallCommand(c.id, c.password, mac, "/usr/bin/sudo");
    EXPECT_EQ(got.command, c.command);
    EXPECT_EQ(got.usesPassword, c.usesPassword);
    // The row with the empty command is the unknown id, for which findInstallCommand() has nothing
    // to dereference; the condition keeps it from being looked up.
    EXPECT_EQ(got.startMessage, c.command.empty() ? "" : findInstallCommand(c.id)->startMessage);
    EXPECT_EQ(asked, c.id == "homebrew" ? 1 : 0) << "only Homebrew depends on the tools";
  }
}

TEST(QueuedInstallCommand, OnLinuxTheBuildToolsComeFromThePackageManagerThroughTheGivenSudo) {
  // Both flags are captured by reference and flipped further down, so the same platform object
  // answers differently as the test goes on. The order of the checks therefore matters.
  bool tools = false;
  bool root = false;
  platform::LinuxSetupOptions o;
  o.sudoPath = "/opt/test/sudo";
  // With tools false only apt-get is found, so the build tools count as missing. With tools true
  // every name but dnf is found.
  o.findCommand = [&](const std::string& name) { return name == "apt-get" || (tools && name != "dnf") ? "/usr/bin/" + name : ""; };
  o.isRoot = [&] { return root; };
  auto onLinux = platform::linuxSetupPlatform(o);
  const std::string apt = "/opt/test/sudo apt-get install -y build-essential procps curl file git";
  const std::string prefix = "/opt/test/sudo -k && /opt/test/sudo -S -v && ";

  auto brew = getQueuedInstallCommand("homebrew", "pw", onLinux, o.sudoPath);
  EXPECT_EQ(brew.command, prefix + "(" + apt + ") && " + kBrewFetch + "NONINTERACTIVE=1 " + kBrewRun);
  EXPECT_TRUE(brew.usesPassword);
  auto buildTools = getQueuedInstallCommand("xcode-tools", "pw", onLinux, o.sudoPath);
  // Unlike on macOS, the build tools do get the password prefix here, because the apt-get command
  // itself starts with sudo. Without a password only the bare command is left.
  EXPECT_EQ(buildTools.command, prefix + apt) << "the package manager asks sudo: the queue answers it";
  EXPECT_EQ(buildTools.startMessage, "Installing build tools...");
  EXPECT_EQ(getQueuedInstallCommand("xcode-tools", "", onLinux, o.sudoPath).command, apt);
  auto font = getQueuedInstallCommand("nerd-font", "pw", onLinux, o.sudoPath);
  EXPECT_FALSE(font.usesPassword) << "the font goes into the home folder";
  EXPECT_NE(font.command.find("fc-cache -f"), std::string::npos);
  EXPECT_FALSE(installsThroughHomebrew("nerd-font", onLinux));
  EXPECT_TRUE(installsThroughHomebrew("jq", onLinux));
  auto jq = getQueuedInstallCommand("jq", "pw", onLinux, o.sudoPath);
  EXPECT_EQ(jq.command, "brew install jq") << "Homebrew on Linux never asks sudo for a formula";
  EXPECT_FALSE(jq.usesPassword);
  tools = true;
  // With the tools found, the apt-get step drops out, and without a password the plain installer
  // is all that remains.
  EXPECT_EQ(getQueuedInstallCommand("homebrew", "", onLinux, o.sudoPath).command, kBrewInstaller);
  root = true;
  // Being root rules Homebrew out even though a password is given and the tools are present; the
  // reason comes back in unavailable.
  auto refused = getQueuedInstallCommand("homebrew", "pw", onLinux, o.sudoPath);
  EXPECT_EQ(refused.unavailable,
            "Homebrew refuses to run as root (the administrator account). Start quillet from your own user account to install it.");
  tools = false;
  EXPECT_EQ(getQueuedInstallCommand("xcode-tools", "", onLinux, o.sudoPath).command,
            "apt-get install -y build-essential procps curl file git")
      << "root needs no sudo, which such systems often lack";
  EXPECT_EQ(installDisplayName("xcode-tools", onLinux), "Build tools");
  EXPECT_EQ(installDisplayName("git", onLinux), "Git");
}

TEST(QueuedInstallCommand, WithoutAPackageManagerTheBuildToolsFailWithAClearText) {
  platform::LinuxSetupOptions o;
  // Finds no command at all, so apt-get, dnf and pacman are missing alike.
  o.findCommand = [](const std::string&) { return std::string(); };
  o.isRoot = [] { return false; };
  auto onLinux = platform::linuxSetupPlatform(o);
  auto tools = getQueuedInstallCommand("xcode-tools", "", onLinux, o.sudoPath);
  EXPECT_EQ(tools.unavailable,
            "no supported package manager found (apt-get, dnf or pacman); install a compiler, make, curl, file and git "
            "with your system's package manager");
  // Homebrew needs the build tools first, so it is refused as well when they cannot be installed.
  // Only the presence of a reason is checked, not its wording.
  EXPECT_FALSE(getQueuedInstallCommand("homebrew", "", onLinux, o.sudoPath).unavailable.empty());
}

// Runs the Command Line Tools script under zsh with fake xcode-select, sudo and softwareupdate.
class XcodeToolsScript : public FakeMachineTest {
 protected:
  // The fake sudo writes down its arguments and does not run them, so the marker file is not
  // touched and no install starts.
  XcodeToolsScript() {
    writeRecordingTool(bin_ / "sudo", "sudo", log_, "");
  }

  // The listing goes through a file that the fake prints with cat, so its tabs, brackets and line
  // breaks need no shell quoting. The same text comes back whatever the arguments are; the log
  // shows which were used.
  void fakeSoftwareUpdateListing(const std::string& listing) {
    root_.write("listing.txt", listing);
    writeFakeTool(bin_ / "softwareupdate", "echo \"softwareupdate $*\" >> '" + log_.string() + "'\ncat '" +
                                                (root_.path() / "listing.txt").string() + "'\n");
  }

  platform::ProcessResult runScript() {
    platform::ProcessSpec spec;
    // The -f option makes zsh skip the user's startup files, which could change PATH or print text
    // of their own.
    spec.argv = {"/usr/bin/zsh", "-f", "-c", xcodeToolsInstallScript()};
    // The folder with the fakes comes first in PATH, so they win over system tools of the same
    // name. That works only while the script calls them by bare name.
    spec.env = std::vector<std::string>{"PATH=" + bin_.string() + ":/usr/bin:/bin", "HOME=" + home_.str()};
    auto result = runner_.run(spec);
    EXPECT_TRUE(result) << result.error().message;
    // A run that could not start has already failed the test above; the empty result spares
    // callers a check of their own.
    return result ? *result : platform::ProcessResult{};
  }

  platform::ProcessRunner runner_;
};

TEST_F(XcodeToolsScript, DoesNothingWhenTheToolsArePresent) {
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools");
  // A label is on offer, so a script that went on past xcode-select would find something to
  // install and show it in the log.
  fakeSoftwareUpdateListing("* Label: Command Line Tools for Xcode-16.0\n");
  auto result = runScript();
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(readLines(log_), std::vector<std::string>{"xcode-select -p"});
  EXPECT_EQ(result.out, "");
}

TEST_F(XcodeToolsScript, InstallsTheLabelOfTheCurrentListingLayout) {
  // The 2 makes the fake xcode-select fail, which the script takes as the tools not being
  // installed.
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "", 2);
  // Two labels are listed and the first, 16.2, must win. The Title line repeats the name with
  // further text, so only the lines with a star may be read.
  fakeSoftwareUpdateListing(
      "Software Update Tool\n\nFinding available software\n"
      "Software Update found the following new or updated software:\n"
      "* Label: Command Line Tools for Xcode-16.2\n"
      "\tTitle: Command Line Tools for Xcode, Version: 16.2, Size: 751782KiB, Recommended: YES,\n"
      "* Label: Command Line Tools for Xcode-15.3\n");
  auto result = runScript();
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "Installing Command Line Tools for Xcode-16.2\n");
  // The order counts: the marker file has to be there before softwareupdate -l, as that is what
  // makes it list the Command Line Tools.
  EXPECT_EQ(readLines(log_),
            (std::vector<std::string>{"xcode-select -p",
                                      "sudo touch /tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress",
                                      "softwareupdate -l",
                                      "sudo softwareupdate -i Command Line Tools for Xcode-16.2 --verbose"}));
}

TEST_F(XcodeToolsScript, InstallsTheLabelOfTheOlderListingLayout) {
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "", 2);
  // This layout has no "Label:" after the star, and the name itself contains brackets and a
  // version. The indented line has nearly the same name but a different ending, so the output
  // shows that the starred line was used.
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
  // Looks just for an install call instead of expecting a short log, since the marker file is
  // touched through sudo before the listing is read.
  for (const auto& line : readLines(log_)) EXPECT_FALSE(line.starts_with("sudo softwareupdate")) << line;
}

}  // namespace
}  // namespace quillet::setup
