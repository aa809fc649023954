// When the page must ask for the administrator password before queueing installs.
#include <gtest/gtest.h>

#include "setup/InstallPassword.h"

namespace quillet::setup {
namespace {

struct Case {
  std::vector<std::string> ids;
  bool root;
  bool expected;
};

TEST(InstallNeedsPassword, AskedWhenSomeInstallRunsUnderSudoAndNeverForRoot) {
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"git"}, false, true},
      {{"homebrew"}, false, true},
      {{"claude", "codex", "opencode"}, false, false},
      {{"claude", "jq"}, false, true},
      {{"rust"}, false, false},
      {{"git"}, true, false},
      {{"homebrew", "git", "jq"}, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installNeedsPassword(c.ids, c.root, [] { return true; }), c.expected)
        << ::testing::PrintToString(c.ids) << (c.root ? " as root" : "");
  }
}

}  // namespace
}  // namespace quillet::setup
