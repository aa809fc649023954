// Real bash and zsh tabs on a PTY, started through the terminal service the way the page starts
// them, with the machine's own /etc/profile (Debian's sets PATH outright) and user start-up files
// that change PATH and define aliases. Commands are typed as a user types them; every deletion
// must end in the freedesktop Trash with its .trashinfo, and the user's own set-up must still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/FileText.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "guardrails/GuardrailInstaller.h"
#include "platform/FileSystem.h"
#include "terminal/TerminalService.h"

namespace quillet::terminal {
namespace {

namespace fs = std::filesystem;
using quillet::testing::readText;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempHome;

// Typed command, and the workspace item it must send to the Trash.
struct Deletion {
  const char* typed;
  const char* item;
};

const Deletion kDeletions[] = {
    {"rm -rf d_rf", "d_rf"},
    {"rm f_plain", "f_plain"},
    {"command rm f_command", "f_command"},
    {"\\rm f_backslash", "f_backslash"},
    {"env -i rm f_env", "f_env"},
    {"mv f_mv /dev/null", "f_mv"},
    {"python3 -c \"import os; os.remove('f_py')\"", "f_py"},
    // A login bash's profile resets PATH; BASH_ENV puts the wrappers back after it.
    {"bash -lc 'rm f_login'", "f_login"},
    {"unlink -- f_unlink", "f_unlink"},
};

class GuardedShellTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!platform::isExecutableFile(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    ASSERT_TRUE(guardrails::GuardrailInstaller([this] { return home.str(); }).extract());

    // The user's own set-up: PATH additions and aliases, one of them an alias of rm.
    home.write(".profile",
               "PATH=\"$HOME/profile-bin:$PATH\"\n"
               "[ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" ] && . \"$HOME/.bashrc\"\n");
    const std::string rc =
        "export PATH=\"$HOME/rc-bin:$PATH\"\n"
        "alias rm='rm -i'\n"
        "alias hello='echo user-alias-$((6*7))'\n";
    home.write(".bashrc", rc);
    home.write(".zprofile", "PATH=\"$HOME/profile-bin:$PATH\"\n");
    home.write(".zshrc", rc);
    writeProgram("profile-bin/from-profile", "echo profile-path-$((2*3))");
    writeProgram("rc-bin/from-rc", "echo rc-path-$((3*3))");
    // An AI tool installed where its installer puts it; only the session's PATH names the folder.
    writeProgram(".local/bin/claude", "echo claude-found-$((5*5))");

    for (const auto& d : kDeletions) {
      std::string item = d.item;
      if (item.starts_with("d_")) {
        home.write("quillet/" + item + "/inner.txt", "inner");
      } else {
        home.write("quillet/" + item, item);
      }
    }
  }

  void writeProgram(const std::string& rel, const std::string& body) {
    auto path = home.write(rel, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }

  std::string workspace() const { return home.str() + "/quillet"; }
  std::string trash() const { return home.str() + "/.local/share/Trash"; }

  // Types `line` and waits until `expected` shows up in the tab's output.
  void typeAndWait(const std::string& id, const std::string& line, const std::string& expected) {
    ASSERT_TRUE(svc.WriteToSession(id, line + "\n").has_value());
    ASSERT_TRUE(sink.waitForOutput(id, expected)) << line << "\n--- output ---\n" << sink.output(id);
  }

  void expectInTrash(const std::string& item) {
    SCOPED_TRACE(item);
    EXPECT_FALSE(fs::exists(fs::symlink_status(workspace() + "/" + item))) << "still in the workspace";
    EXPECT_TRUE(fs::exists(trash() + "/files/" + item)) << "not in the Trash";
    const std::string info = readText(trash() + "/info/" + item + ".trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
    EXPECT_NE(info.find("\nPath=" + workspace() + "/" + item + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
  }

  TempHome home;
  ScopedEnv shell{"SHELL", GetParam().c_str()};
  // What the app itself would have: a plain system PATH.
  ScopedEnv path{"PATH", "/usr/local/bin:/usr/bin:/bin"};
  ScopedEnv noEnvFile{"ENV", nullptr};
  RecordingEventSink sink;
  TerminalService svc{sink};
};

TEST_P(GuardedShellTest, EveryWayOfDeletingEndsInTheTrashAndTheUsersSetUpStillWorks) {
  const std::string id = "tab";
  ASSERT_TRUE(svc.CreateSession(id, "", home.str() + "/.config/quillet/guardrails/zsh", workspace(), true, "")
                  .has_value());
  ASSERT_TRUE(svc.ResizeSession(id, 40, 200).has_value());

  // The wrappers lead PATH at the first prompt, whatever the system profile did.
  const std::string wrappers = home.str() + "/.config/quillet/guardrails/bin";
  typeAndWait(id, "echo \"P=[$PATH]\"", "P=[" + wrappers + ":");
  typeAndWait(id, "claude", "claude-found-25");
  typeAndWait(id, "hello", "user-alias-42");
  typeAndWait(id, "from-profile", "profile-path-6");
  typeAndWait(id, "from-rc", "rc-path-9");

  int step = 0;
  for (const auto& d : kDeletions) {
    ++step;
    const std::string mark = "step-" + std::to_string(step);
    typeAndWait(id, std::string(d.typed) + "; echo " + mark + "-done-$((" + std::to_string(step) + "+0))",
                mark + "-done-" + std::to_string(step));
    expectInTrash(d.item);
  }
  svc.CloseSession(id);
  ASSERT_TRUE(sink.waitForExit(id));
}

TEST_P(GuardedShellTest, AStartupCommandRunsWithTheGuardedPathAndTheTabStaysGuarded) {
  const std::string id = "chat";
  ASSERT_TRUE(svc.CreateSession(id, "", home.str() + "/.config/quillet/guardrails/zsh", workspace(), true,
                                "claude; echo \"in-claude-P=[$PATH]\"")
                  .has_value());
  ASSERT_TRUE(sink.waitForOutput(id, "claude-found-25")) << sink.output(id);
  ASSERT_TRUE(sink.waitForOutput(id, "in-claude-P=[" + home.str() + "/.config/quillet/guardrails/bin:"))
      << sink.output(id);
  // Afterwards the tab is the guarded shell.
  typeAndWait(id, "rm f_plain; echo after-$((4+4))", "after-8");
  expectInTrash("f_plain");
  typeAndWait(id, "hello", "user-alias-42");
  svc.CloseSession(id);
  ASSERT_TRUE(sink.waitForExit(id));
}

INSTANTIATE_TEST_SUITE_P(Shells, GuardedShellTest, ::testing::Values("/bin/bash", "/bin/zsh"),
                         [](const auto& info) { return std::string(fs::path(info.param).filename()); });

}  // namespace
}  // namespace quillet::terminal
