// When the page must ask for the administrator password before queueing installs.
#include <gtest/gtest.h>

#include "platform/SetupPlatform.h"
#include "setup/InstallPassword.h"

namespace quillet::setup {
namespace {

struct Case {
  std::vector<std::string> ids;
  bool root;
  bool expected;
};

platform::SetupPlatform linuxWithAptAndBuildTools() {
  platform::LinuxSetupOptions o;
  o.findCommand = [](const std::string& name) { return "/usr/bin/" + name; };
  o.isRoot = [] { return false; };
  o.home = [] { return std::string("/home/ada"); };
  return platform::linuxSetupPlatform(o);
}

TEST(InstallNeedsPassword, AskedWhenSomeInstallRunsUnderSudoAndNeverForRoot) {
  const auto onLinux = linuxWithAptAndBuildTools();
  const std::vector<Case> cases = {
      {{}, false, false},
      // Homebrew on Linux installs formulas into its own prefix: no sudo.
      {{"git"}, false, false},
      {{"homebrew"}, false, true},
      // The build tools come from the system package manager through sudo.
      {{"xcode-tools"}, false, true},
      // The font goes into the home folder: nothing needs sudo.
      {{"nerd-font"}, false, false},
      {{"claude", "codex", "opencode"}, false, false},
      {{"claude", "jq"}, false, false},
      {{"jq", "xcode-tools"}, false, true},
      {{"rust"}, false, false},
      {{"git"}, true, false},
      {{"homebrew", "xcode-tools", "jq"}, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installNeedsPassword(c.ids, c.root, onLinux), c.expected)
        << ::testing::PrintToString(c.ids) << (c.root ? " as root" : "");
  }
}

}  // namespace
}  // namespace quillet::setup
