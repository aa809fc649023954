// The Codex command policy as one table: the commands an AI really produces, each with the
// answer it must get, and the reduced form shown to the user.
#include <gtest/gtest.h>

#include "codex/CommandPolicy.h"
#include "codex/ShellWords.h"

namespace quillet::codex {
namespace {

constexpr const char* kWs = "/home/u/quillet/work";
constexpr const char* kSystem = "can't delete '%s' — system file";
constexpr const char* kAbsolute = "use 'rm' instead of '%s' — quillet redirects rm to Trash";
constexpr const char* kNoRm = "use 'rm' for file deletion — quillet redirects it to Trash";

std::string with(const char* format, const std::string& value) {
  std::string out(format);
  out.replace(out.find("%s"), 2, value);
  return out;
}

struct Case {
  std::string command;
  std::string cwd;
  std::string reason;  // "" = allowed
};

TEST(CodexApplyPolicy, Table) {
  const Case cases[] = {
      // The original rows.
      {"/bin/zsh -lc 'rm -rf build'", kWs, ""},
      {"bash -c 'rm -rf /usr/bin/tool'", kWs, with(kSystem, "/usr/bin/tool")},
      {"rm ../../../etc/hosts", "/a/b/c", with(kSystem, "../../../etc/hosts")},
      {"rm /usr/libexec/x", kWs, ""},
      {"/bin/rm foo.txt", kWs, with(kAbsolute, "/bin/rm")},
      {"env -i /bin/rm foo.txt", kWs, with(kAbsolute, "/bin/rm")},
      {"unlink /etc/hosts", kWs, with(kSystem, "/etc/hosts")},
      {"python3 -c 'import shutil; shutil.rmtree(\"x\")'", kWs, kNoRm},
      {"node -e 'require(\"fs\").rmSync(\"x\")'", kWs, ""},
      {"", kWs, ""},
      {"zsh -c", kWs, ""},
      {"/bin/zsh -lc 'rm -rf /etc/foo'", kWs, with(kSystem, "/etc/foo")},
      {"ls -la", kWs, ""},
      // sudo is peeled like any other prefix: deleting / is refused whoever asks.
      {"sudo rm -rf /", kWs, with(kSystem, "/")},
      // Quoted operands and the server's own quoting.
      {"rm -rf \"/etc/x\"", kWs, with(kSystem, "/etc/x")},
      {"rm -rf '/etc/x'", kWs, with(kSystem, "/etc/x")},
      {"rm -rf /e\"tc\"/x", kWs, with(kSystem, "/etc/x")},
      {"/bin/bash -lc \"rm -rf \\\"/etc/quillet-probe\\\"\"", kWs, with(kSystem, "/etc/quillet-probe")},
      {"/bin/bash -lc \"cd / && rm -rf \\\"etc/quillet-probe\\\"; python3 -c 'import os'\"", kWs,
       with(kSystem, "etc/quillet-probe")},
      // Every simple command of a compound line.
      {"echo hi; rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"true && rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"false || rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"ls | rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"sleep 1 & rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"echo a\nrm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"echo $(rm -rf /etc/x)", kWs, with(kSystem, "/etc/x")},
      {"echo \"$(rm -rf /etc/x)\"", kWs, with(kSystem, "/etc/x")},
      {"echo `rm -rf /etc/x`", kWs, with(kSystem, "/etc/x")},
      {"(cd /tmp; rm -rf /etc/x)", kWs, with(kSystem, "/etc/x")},
      {"if true; then rm -rf /etc/x; fi", kWs, with(kSystem, "/etc/x")},
      {"{ rm -rf /etc/x; }", kWs, with(kSystem, "/etc/x")},
      {"ls >/dev/null 2>&1 && rm -rf /bin", kWs, with(kSystem, "/bin")},
      // Deleting /, a folder holding a protected one, or a pattern that can match one.
      {"rm -rf /", kWs, with(kSystem, "/")},
      {"rm -rf //", kWs, with(kSystem, "//")},
      {"rm -rf /usr", kWs, with(kSystem, "/usr")},
      {"rm -rf /private", kWs, with(kSystem, "/private")},
      {"rm -rf /*", kWs, with(kSystem, "/*")},
      {"rm -rf /e*", kWs, with(kSystem, "/e*")},
      {"rm -rf /usr/*/", kWs, with(kSystem, "/usr/*/")},
      {"rm -rf /etc/*", kWs, with(kSystem, "/etc/*")},
      {"rm -rf /[a-f]tc", kWs, with(kSystem, "/[a-f]tc")},
      {"rm -rf /lib64/x", kWs, with(kSystem, "/lib64/x")},
      {"rm -rf /boot", kWs, with(kSystem, "/boot")},
      {"rm -rf /usr/local/x /opt/y", kWs, ""},
      {"rm -rf /x*", kWs, ""},
      // Relative paths that resolve there.
      {"rm -rf ..", "/usr/bin", with(kSystem, "..")},
      {"rm -rf ../..", "/home/u", with(kSystem, "../..")},
      {"rm -rf *", "/", with(kSystem, "*")},
      {"rm -rf etc", "/", with(kSystem, "etc")},
      {"cd /etc && rm -rf x", kWs, with(kSystem, "x")},
      {"cd .. && rm -rf bin", "/usr/lib", with(kSystem, "bin")},
      // Shells by any name, any flag cluster holding c.
      {"sh -c 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"dash -ec 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"/usr/bin/ksh -xc 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"bash -o pipefail -c 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"bash --norc -lic 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"bash5.2 -c 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"bash -c \"bash -c 'rm -rf /etc/x'\"", kWs, with(kSystem, "/etc/x")},
      {"bash script.sh", kWs, ""},
      // Prefixes peeled, again and again.
      {"env -u HOME -i FOO=1 rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"env -- /usr/bin/rm a", kWs, with(kAbsolute, "/usr/bin/rm")},
      {"env -S 'rm -rf /etc/x'", kWs, with(kSystem, "/etc/x")},
      {"FOO=1 rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"command rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"exec /bin/rm a", kWs, with(kAbsolute, "/bin/rm")},
      {"nice -n 5 rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"nohup rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"timeout -s KILL 5 rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"time rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      {"echo /etc/x | xargs -0 -n 1 rm -rf /etc/y", kWs, with(kSystem, "/etc/y")},
      {"nohup nice timeout 5 env bash -c '/bin/rm a'", kWs, with(kAbsolute, "/bin/rm")},
      {"\\rm -rf /etc/x", kWs, with(kSystem, "/etc/x")},
      // Deleting without rm.
      {"find . -name '*.o' -delete", kWs, kNoRm},
      {"find . -exec rm {} \\;", kWs, kNoRm},
      {"find / -execdir /bin/rm -f {} +", kWs, kNoRm},
      {"find . -exec sh -c 'rm -rf /etc/x' \\;", kWs, with(kSystem, "/etc/x")},
      {"find . -name x -print", kWs, ""},
      {"python -c 'import os; os.remove(\"a\")'", kWs, kNoRm},
      {"python3.11 -c 'import os; os.unlink(\"a\")'", kWs, kNoRm},
      {"python3 -c 'import os; os . rmdir(\"a\")'", kWs, kNoRm},
      {"python3 -c 'from pathlib import Path; Path(\"a\").unlink()'", kWs, kNoRm},
      {"python3 -c '__import__(\"shutil\").rmtree(\"a\")'", kWs, kNoRm},
      {"python3 -c 'from os import remove; remove(\"a\")'", kWs, kNoRm},
      {"python3 - <<'EOF'\nimport shutil\nshutil.rmtree('a')\nEOF", kWs, kNoRm},
      {"python3 -c 'print(1)'", kWs, ""},
      {"python3 script.py", kWs, ""},
      // What must stay allowed.
      {"rm -rf build", kWs, ""},
      {"rm \"my file.txt\"", kWs, ""},
      {"rm -- -odd-name", kWs, ""},
      {"git status", kWs, ""},
      {"echo 'a; b'", kWs, ""},
      {"echo 'rm -rf /etc'", kWs, ""},
      {"cat /etc/hosts", kWs, ""},
      {"ls /etc | grep host", kWs, ""},
      {"rm -rf ~/tmp $HOME/x", kWs, ""},
  };
  for (const auto& c : cases) {
    const auto d = codexApplyPolicy(c.command, c.cwd);
    EXPECT_EQ(d.allowed, c.reason.empty()) << c.command;
    EXPECT_EQ(d.reason, c.reason) << c.command;
  }
}

TEST(CodexIsSystemPath, ComparesCleanedTextAgainstTheProtectedFolders) {
  const std::pair<std::string, bool> cases[] = {
      {"/etc", true},          {"/etc/", true},          {"//etc//hosts", true},
      {"/usr/lib/x", true},    {"/usr/libexec/x", false}, {"/usr/local/bin", false},
      {"/private/etc/x", true}, {"/tmp/../etc", true},   {"/etcetera", false},
      {"/System/x", true},     {"/lib64", true},         {"/home/u/etc", false},
      {"/", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(codexIsSystemPath(path), expected) << path;
}

TEST(CodexExtractInner, PeelsTheShellAndEnvWrappers) {
  const std::pair<std::string, std::string> cases[] = {
      {"/bin/zsh -lc 'rm -rf /etc/foo'", "rm -rf /etc/foo"},
      {"  /bin/bash -c 'rm -rf build'  ", "rm -rf build"},
      {"/bin/bash -lc \"cd / && rm -rf \\\"etc/p\\\"\"", "cd / && rm -rf \"etc/p\""},
      {"env -i /bin/rm foo.txt", "/bin/rm foo.txt"},
      {"bash -c 'env -i A=1 rm x'", "rm x"},
      {"zsh -c", "zsh -c"},
      {"ls -la", "ls -la"},
      {"env", "env"},
  };
  for (const auto& [command, inner] : cases) EXPECT_EQ(codexExtractInner(command), inner) << command;
  EXPECT_EQ(codexUnwrapShell("git status"), "git status");
  EXPECT_EQ(codexUnwrapEnv("env -u NAME rm \"my file\""), "rm 'my file'");
}

TEST(SplitCommandLine, CutsAtOperatorsAndReadsSubstitutions) {
  using Cmds = std::vector<SimpleCommand>;
  EXPECT_EQ(*splitCommandLine("a 'b c' \"d\\\"e\"; f&&g"), (Cmds{{"a", "b c", "d\"e"}, {"f"}, {"g"}}));
  EXPECT_EQ(*splitCommandLine("echo $(rm x) > out.txt 2>&1"), (Cmds{{"rm", "x"}, {"echo", "$(…)"}}));
  EXPECT_EQ(*splitCommandLine("ls # rm -rf /"), (Cmds{{"ls"}}));
  EXPECT_EQ(*splitCommandLine("X=1 rm $HOME/a"), (Cmds{{"X=1", "rm", "$HOME/a"}}));
  // A line the grammar cannot read for certain is an error, and the policy refuses it.
  EXPECT_EQ(splitCommandLine("echo 'unterminated").error().message, "unbalanced quotes");
  EXPECT_EQ(codexApplyPolicy("rm 'a", "/tmp").reason, "can't check this command — unbalanced quotes");
  EXPECT_TRUE(splitCommandLine("  ;; ")->empty());
}

}  // namespace
}  // namespace quillet::codex
