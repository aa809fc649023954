// What the setup rows mean on Linux, against a temporary HOME and PATH: the build tools, Homebrew
// in its Linux folders, no placeholder programs, the font folders, root and Homebrew, and the
// shell installers run under.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/TempHome.h"
#include "platform/ProcessRunner.h"
#include "platform/SetupPlatform.h"
#include "setup/DependencyCatalog.h"
#include "setup/DependencyChecker.h"
#include "setup/InstallCommands.h"

namespace quillet::setup {
namespace {

namespace fs = std::filesystem;
using quillet::testing::FakeMachineTest;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::writeFakeTool;

// Each test starts with a PATH that holds just bin_, so a program resolves through PATH only once
// the test has written a fake for it there.
class LinuxRows : public FakeMachineTest {
 protected:
  // Root is passed in as a function, so the root rows can be tested from an ordinary account. The
  // two folders under system_ take the place of the machine's own font folders, so a font
  // installed on the test machine cannot turn a "not found" check true.
  platform::SetupPlatform onLinux(bool root = false) {
    platform::LinuxSetupOptions o;
    o.isRoot = [root] { return root; };
    o.systemFontDirs = {(system_.path() / "local").string(), (system_.path() / "share").string()};
    return platform::linuxSetupPlatform(o);
  }
  DependencyChecker checker(const platform::SetupPlatform& p) const { return DependencyChecker(runner_, checkerOptionsFor(p)); }

  ScopedEnv path_{"PATH", bin_.c_str()};
  TempDir system_;
  platform::ProcessRunner runner_;
};

// The row keeps the id "xcode-tools" on Linux and changes only its name and description. It counts
// as found when cc, make, curl, file and git are all there: with the first four written it is
// still missing, and git completes it.
TEST_F(LinuxRows, BuildToolsAreInstalledWhenAllFiveResolve) {
  auto p = onLinux();
  EXPECT_FALSE(checker(p).checkDep("xcode-tools").found);
  for (const char* tool : {"cc", "make", "curl", "file"}) writeFakeTool(bin_ / tool, "exit 0\n");
  EXPECT_FALSE(p.toolsInstalled()) << "git is still missing";
  writeFakeTool(bin_ / "git", "echo 'git version 2.39.5'\n");
  EXPECT_TRUE(p.toolsInstalled());
  auto found = checker(p).checkDep("xcode-tools");
  EXPECT_TRUE(found.found);
  // The version is the fixed word "installed", not the 2.39.5 that the fake git prints, since the
  // row stands for five programs at once.
  EXPECT_EQ(found.version, "installed");
  auto rows = dependencyCatalog(p);
  EXPECT_EQ(rows[1].id, "xcode-tools");
  EXPECT_EQ(rows[1].name, "Build tools");
  EXPECT_EQ(rows[1].description, "Compiler, make, curl and git");
  EXPECT_EQ(rows[0].description, "Package manager for developer tools");
}

TEST_F(LinuxRows, TheSystemGitAndPythonAreRealPrograms) {
  // /usr/bin/git is the placeholder path on a Mac; here it is simply git.
  ScopedEnv path("PATH", (bin_.string() + ":/usr/bin").c_str());
  auto p = onLinux();
  ASSERT_TRUE(fs::exists("/usr/bin/git"));
  auto git = checker(p).checkDep("git");
  EXPECT_TRUE(git.found);
  // Only the start is compared, because this is the machine's real git and its version differs
  // from one machine to the next.
  EXPECT_TRUE(git.version.starts_with("git version")) << git.version;
  EXPECT_EQ(p.gitPlaceholder, "");
  EXPECT_EQ(p.pythonPlaceholder, "");
}

TEST_F(LinuxRows, HomebrewIsFoundInItsHomeFolderPrefix) {
  auto p = onLinux();
  EXPECT_FALSE(checker(p).checkDep("homebrew").found);
  // This folder is not on PATH, so finding brew here proves that the prefix under HOME is searched
  // as well.
  writeFakeTool(home_.path() / ".linuxbrew/bin/brew", "echo 'Homebrew 4.4.9'\n");
  auto found = checker(p).checkDep("homebrew");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.version, "Homebrew 4.4.9");
}

TEST_F(LinuxRows, TheFontIsFoundInEveryFontFolderAndBelow) {
  const std::vector<std::function<fs::path()>> places = {
      [&] { return home_.path() / ".local/share/fonts/JetBrainsMonoNerdFont/JetBrainsMonoNerdFont-Regular.ttf"; },
      [&] { return home_.path() / ".fonts/JetBrainsMonoNerdFontMono-Bold.ttf"; },
      [&] { return system_.path() / "local/nerd/JETBRAINSMONONERDFONT-ITALIC.TTF"; },
      [&] { return system_.path() / "share/truetype/jetbrains/JetBrainsMonoNerdFontPropo-Light.ttf"; },
  };
  auto p = onLinux();
  // The file is removed after each round so that the next one can begin with "not found". Its
  // folders stay, which also shows that an empty folder named JetBrainsMonoNerdFont is not taken
  // for the font. The third place is in capitals, so the match must ignore case.
  for (const auto& place : places) {
    const fs::path file = place();
    SCOPED_TRACE(file.string());
    EXPECT_FALSE(checker(p).checkNerdFont().found);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    auto found = checker(p).checkNerdFont();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.version, "installed");
    fs::remove(file);
  }
  // Other fonts do not count.
  fs::create_directories(home_.path() / ".fonts");
  std::ofstream(home_.path() / ".fonts/DejaVuSans.ttf") << "x";
  EXPECT_FALSE(checker(p).checkNerdFont().found);
}

TEST_F(LinuxRows, AsRootHomebrewFailsAtOnceWithAPlainText) {
  auto root = onLinux(true);
  // The row must still exist for root; what changes is its unavailable text, which carries the
  // reason to show.
  auto row = findInstallCommand("homebrew", root);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->unavailable,
            "Homebrew refuses to run as root (the administrator account). Start quillet from your own user account to install it.");
  EXPECT_EQ(findInstallCommand("homebrew", onLinux(false))->unavailable, "");
  EXPECT_EQ(findInstallCommand("git", root)->unavailable, "") << "only Homebrew itself refuses root";
}

// The login files of a user (and Debian's /etc/profile) may reset PATH; installers must still
// see the widened one.
TEST_F(LinuxRows, InstallersSeeTheWidenedPathWhicheverShellRunsThem) {
  // A zsh login shell reads .zprofile; a bash one reads .bash_profile, and .profile only when that
  // is absent.
  home_.write(".zprofile", "PATH=/reset\n");
  home_.write(".profile", "PATH=/reset\n");
  home_.write(".bash_profile", "PATH=/reset\n");
  const std::string widened = bin_.string() + ":/usr/bin:/bin";
  struct Case {
    std::string zsh;
    std::string expectedShell;
  };
  // The second path names a file that is never written, which forces the fallback to /bin/bash.
  // The first case needs a real /bin/zsh on the machine.
  for (const auto& c : std::vector<Case>{{"/bin/zsh", "/bin/zsh"}, {(bin_ / "no-zsh").string(), "/bin/bash"}}) {
    platform::LinuxSetupOptions o;
    o.zshPath = c.zsh;
    auto p = platform::linuxSetupPlatform(o);
    auto argv = p.shellCommand("printf '%s' \"$PATH\"", widened);
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv[0], c.expectedShell);
    if (c.expectedShell == "/bin/zsh") {
      EXPECT_EQ(argv[1], "-l");
    }
    platform::ProcessSpec spec;
    spec.argv = argv;
    // The PATH given to the process leaves out bin_, so an output equal to the widened value can
    // only come from what shellCommand built into argv. HOME leads the shell to the login files
    // above, whose reset has to lose.
    spec.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home_.str()};
    auto result = runner_.run(spec);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out, widened) << c.expectedShell;
  }
}

}  // namespace
}  // namespace quillet::setup
