// The pure pieces of terminal sessions: whole-character cuts, control-sequence removal, the
// session's command line, working folder and environment.
#include <gtest/gtest.h>

#include "../support/TempHome.h"
#include "terminal/SessionLaunch.h"
#include "terminal/TerminalText.h"

namespace quillet::terminal {
namespace {

using quillet::testing::ScopedEnv;
using quillet::testing::TempHome;

TEST(TrimIncompleteUTF8, HoldsBackOnlyAnUnfinishedLastCharacter) {
  struct Case {
    std::string bytes;
    size_t keep;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xE2\x82\xAC", 4},          // "a€" whole
      {"a\xE2\x82", 1},              // first two bytes of a three-byte character
      {"a\xE2", 1},                  // its lead byte alone
      {"ab\xC3", 2},                 // lead of a two-byte character
      {"\xC3\xA9", 2},               // "é" whole
      {"x\xF0\x9F\x98", 1},          // three of four bytes of an emoji
      {"\xF0\x9F\x98\x80", 4},       // the emoji whole
      {"abcd\xF0\x9F\x98\x80", 8},   // whole after other text
      {"abc\x80", 4},                // stray continuation byte: nothing to wait for
      {"\xE2\x82\xAC\xE2\x82", 3},   // a whole character, then an unfinished one
      {"\xff", 0},                   // read as a lead byte: held back until the next read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimIncompleteUTF8(c.bytes), c.keep) << ::testing::PrintToString(c.bytes);
  }
}

TEST(StripANSI, CursorForwardBecomesASpaceAndOtherSequencesGo) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Do\x1b[1Cyou trust the files", "Do you trust the files"},
      {"a\x1b[Cb", "a b"},
      {"\x1b[1;31mred\x1b[0m", "red"},
      {"\x1b]0;title\x07text", "text"},
      {"\x1b(Bplain", "plain"},
      {"\x1b[2GYes,\x1b[9GI", "Yes,I"},
      {"no escapes", "no escapes"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripANSI(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(SqueezedScreenText, DropsEverySequenceAndAllWhiteSpace) {
  EXPECT_EQ(squeezedScreenText("\x1b[4GYes,\x1b[9GI\x1b[11Gtrust\x1b[17Gthis\x1b[22Gfolder\r\r\n"),
            "Yes,Itrustthisfolder");
  EXPECT_EQ(squeezedScreenText("\x1b[?25l\x1b[>4;2m\x1b]8;id=x;https://e\x1b\\link\x1b]8;;\x07 x\x1b" "7"),
            "linkx");
}

TEST(BuildSessionCommand, EachShellStartsSoThatTheWrappersLeadPath) {
  struct Case {
    std::string shell;
    std::string startup;
    std::string guardrails;
    std::vector<std::string> argv;
  };
  const std::string g = "/h/.config/quillet/guardrails";
  const std::string fishInit = "set -gx PATH '" + g + "/bin' (string match -v -- '" + g + "/bin' $PATH)";
  const Case cases[] = {
      {"/bin/zsh", "", g, {"/bin/zsh", "-l"}},
      {"/bin/zsh", "  \t", g, {"/bin/zsh", "-l"}},
      {"/bin/zsh", "claude", g, {"/bin/zsh", "-lic", "(claude); exec '/bin/zsh' -l"}},
      // bash reads the guardrails' rc file, which stands in for the login files.
      {"/bin/bash", "", g, {"/bin/bash", "--rcfile", g + "/bash/bashrc", "-i"}},
      {"/usr/local/bin/bash", " claude --resume ", g,
       {"/usr/local/bin/bash", "--rcfile", g + "/bash/bashrc", "-ic",
        "( claude --resume ); exec '/usr/local/bin/bash' --rcfile '" + g + "/bash/bashrc' -i"}},
      // No guardrail folder: a plain login shell.
      {"/bin/bash", "", "", {"/bin/bash", "-l"}},
      {"/bin/bash", "claude", "", {"/bin/bash", "-lic", "(claude); exec '/bin/bash' -l"}},
      {"/usr/bin/fish", "", g, {"/usr/bin/fish", "-l", "-C", fishInit}},
      {"/usr/bin/fish", "claude", g, {"/usr/bin/fish", "-l", "-C", fishInit, "-c", "(claude); exec '/usr/bin/fish' -l"}},
      {"/usr/local/bin/fish", "claude", "", {"/usr/local/bin/fish", "-lc", "(claude); exec '/usr/local/bin/fish' -l"}},
      {"/bin/dash", "x", g, {"/bin/dash", "-lc", "(x); exec '/bin/dash' -l"}},
      {"/opt/my zsh", "x", g, {"/opt/my zsh", "-lc", "(x); exec '/opt/my zsh' -l"}},
      // Nothing in the shell's path is expanded by the script's shell.
      {"/odd\"$(id)`x`'sh\\", "x", g, {"/odd\"$(id)`x`'sh\\", "-lc", "(x); exec '/odd\"$(id)`x`'\\''sh\\' -l"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildSessionCommand(c.shell, c.startup, c.guardrails), c.argv) << c.shell << " / " << c.startup;
  }
}

TEST(ShellQuote, SingleQuotesAndEscapesOnlyTheQuote) {
  EXPECT_EQ(shellQuote(""), "''");
  EXPECT_EQ(shellQuote("a b$c`d`\"e\\"), "'a b$c`d`\"e\\'");
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
}

TEST(ResolveSessionWorkDir, WorkDirThenWorkspaceThenHome) {
  TempHome home;
  EXPECT_EQ(resolveSessionWorkDir("  /tmp/x \n", "/ws"), "/tmp/x");
  EXPECT_EQ(resolveSessionWorkDir("   ", " /ws "), "/ws");
  EXPECT_EQ(resolveSessionWorkDir("", ""), home.str());
  ScopedEnv noHome("HOME", "");
  EXPECT_EQ(resolveSessionWorkDir("", ""), "");
}

TEST(BuildSessionEnv, AppliesTheGuardrailSettingsInOrder) {
  TempHome home;
  const EnvList base = {"PATH=/usr/bin:/bin", "CLAUDECODE=1", "TERM=dumb", "CLAUDECODE=2", "X=y"};
  EnvList env = buildSessionEnv(base, "/bin/zsh", "/z", "/ws", true, home.str());
  EXPECT_EQ(envValue(env, "CLAUDECODE"), "2") << "only the first entry is removed";
  EXPECT_EQ(envValue(env, "TERM"), "xterm-256color");
  EXPECT_EQ(envValue(env, "COLORTERM"), "truecolor");
  EXPECT_EQ(envValue(env, "ZDOTDIR"), "/z");
  EXPECT_EQ(envValue(env, "QUILLET_WORKSPACE"), "/ws");
  EXPECT_EQ(envValue(env, "QUILLET_WORKSPACE_ONLY"), "1");
  EXPECT_EQ(envValue(env, "QUILLET_SESSION"), "1");
  EXPECT_EQ(envValue(env, "X"), "y");
  EXPECT_TRUE(envValue(env, "PATH").starts_with(home.str() + "/.config/quillet/guardrails/bin:" +
                                                home.str() + "/quillet/venv/bin:"));
  EXPECT_TRUE(envValue(env, "PATH").ends_with(":/usr/bin:/bin"));

  // A POSIX shell gets ENV, the user's own ENV kept aside; zsh, bash and fish do not.
  EnvList dash = buildSessionEnv({"PATH=/usr/bin", "ENV=/u/.shrc"}, "/bin/dash", "/z", "", true, home.str());
  EXPECT_EQ(envValue(dash, "ENV"), home.str() + "/.config/quillet/guardrails/sh/env.sh");
  EXPECT_EQ(envValue(dash, "__QUILLET_USER_ENV"), "/u/.shrc");
  for (const char* shell : {"/bin/zsh", "/bin/bash", "/usr/bin/fish"}) {
    EXPECT_EQ(envValue(buildSessionEnv({"PATH=/usr/bin"}, shell, "/z", "", true, home.str()), "ENV"), "") << shell;
  }

  // Not zsh, no workspace, boundary off, home unknown.
  EnvList other = buildSessionEnv({"PATH=/usr/bin", "CLAUDECODE=1"}, "/usr/bin/bash", "/z", "", false, "");
  EXPECT_EQ(other, (EnvList{"PATH=/usr/bin", "TERM=xterm-256color", "COLORTERM=truecolor",
                            "QUILLET_WORKSPACE_ONLY=0", "QUILLET_SESSION=1"}));
}

}  // namespace
}  // namespace quillet::terminal
