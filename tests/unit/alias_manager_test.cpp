// The managed alias block in the shell start-up files, on a temporary HOME: what a save or a
// delete makes of the file, the refusals that leave it untouched, backups, links, concurrent
// saves, the bash mirror, conflicts, and real zsh and bash running what was saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "../support/TempHome.h"
#include "aliases/AliasBlock.h"
#include "aliases/AliasManager.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"

namespace quillet::aliases {
namespace {

namespace fs = std::filesystem;
using quillet::testing::ScopedEnv;
using quillet::testing::TempHome;

// The markers are spelled out here instead of being taken from the code under test, so a change to
// the format in users' files fails these tests. Neither holds its newline; the expected texts add
// it.
const std::string B = "# BEGIN quillet-aliases";
const std::string E = "# END quillet-aliases";

// The order of the members matters: HOME and SHELL are replaced before the manager is constructed,
// and the manager is destroyed before they are put back.
class AliasManagerTest : public ::testing::Test {
 protected:
  TempHome home;
  // With zsh as the login shell a save leaves .bashrc alone. Tests of the bash mirror put their
  // own SHELL on top of this one.
  ScopedEnv shell{"SHELL", "/bin/zsh"};
  AliasManager aliases;

  fs::path zshrc() const { return home.path() / ".zshrc"; }
  fs::path bashrc() const { return home.path() / ".bashrc"; }
  // A file that cannot be read gives nullopt, not an empty string, so a missing file cannot pass
  // for an empty one in a comparison.
  std::optional<std::string> text(const fs::path& p) const {
    auto t = platform::readFile(p.string());
    if (!t) return std::nullopt;
    return *t;
  }
};

// Each case writes a starting file, runs its steps through the manager and compares the whole
// resulting file, so a stray blank line or a lost neighbour line fails too.
TEST_F(AliasManagerTest, SavesAndDeletesShapeTheFile) {
  struct Step {
    enum Kind { Save, Delete } kind;
    std::string name;
    std::string command;
  };
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nothing = no file
    std::vector<Step> steps;
    std::string after;
  };
  // In the quoting case, echo 'hi' is stored as 'echo '\''hi'\''': the quoted text closes, an
  // escaped quote follows, and the text opens again. In the merge case, p and q come from two
  // blocks and r is new, so the first block ends up holding p, q, r in that order, while mid,
  // which stood between the blocks, now follows the merged one.
  const std::vector<Case> cases = {
      {"first alias into a missing file", std::nullopt, {{Step::Save, "ll", "ls -la"}},
       "\n" + B + "\nalias ll='ls -la'\n" + E + "\n"},
      {"a last line without newline gets an empty line before the block", "export A=1",
       {{Step::Save, "ll", "ls -la"}}, "export A=1\n\n" + B + "\nalias ll='ls -la'\n" + E + "\n"},
      {"with a final newline the result is the same", "export A=1\n",
       {{Step::Save, "ll", "ls -la"}}, "export A=1\n\n" + B + "\nalias ll='ls -la'\n" + E + "\n"},
      {"a saved name is replaced in place", "x\n" + B + "\nalias ll='ls'\nalias gs='git status'\n" + E + "\ny\n",
       {{Step::Save, "ll", "ls -la"}}, "x\n" + B + "\nalias ll='ls -la'\nalias gs='git status'\n" + E + "\ny\n"},
      {"single quotes are written closed, escaped, reopened", std::nullopt,
       {{Step::Save, "greet", "echo 'hi'"}}, "\n" + B + "\nalias greet='echo '\\''hi'\\'''\n" + E + "\n"},
      {"two blocks merge at the first; what lay between moves after",
       "a\n" + B + "\nalias p='1'\n" + E + "\nmid\n" + B + "\nalias q='2'\n" + E + "\nz\n",
       {{Step::Save, "r", "3"}}, "a\n" + B + "\nalias p='1'\nalias q='2'\nalias r='3'\n" + E + "\nmid\nz\n"},
      {"a block without an end marker runs to the end", "a\n" + B + "\nalias p='1'",
       {{Step::Save, "q", "2"}}, "a\n" + B + "\nalias p='1'\nalias q='2'\n" + E + "\n"},
      {"delete keeps other lines of the block, alias or not", B + "\n# note\nalias a='1'\nalias b='2'\n" + E,
       {{Step::Delete, "a", ""}}, B + "\n# note\nalias b='2'\n" + E + "\n"},
      {"a name present twice is removed twice", B + "\nalias a='1'\nalias b='2'\nalias a='3'\n" + E + "\n",
       {{Step::Delete, "a", ""}}, B + "\nalias b='2'\n" + E + "\n"},
      {"saving then deleting leaves an empty block", "export A=1\n",
       {{Step::Save, "ll", "ls"}, {Step::Delete, "ll", ""}}, "export A=1\n\n" + B + "\n" + E + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one HOME, so the file of the case before has to go, or a case that starts
    // with no file would inherit it. Removing a file that is not there is not an error.
    fs::remove(zshrc());
    if (c.before) home.write(".zshrc", *c.before);
    for (const auto& step : c.steps) {
      auto done = step.kind == Step::Save ? aliases.SaveAlias(step.name, step.command)
                                          : aliases.DeleteAlias(step.name);
      ASSERT_TRUE(done) << done.error().message;
    }
    EXPECT_EQ(text(zshrc()), c.after);
  }
}

// The block holds a double-quoted value, a bare one, and an indented one with trailing spaces. The
// alias outside the block, the echo line and the alias without a name must not be reported. The
// result keeps the order of the file, with the newly saved alias last.
TEST_F(AliasManagerTest, ReadsBackWhatWasWrittenInEveryQuotingForm) {
  home.write(".zshrc", "alias outside='no'\n" + B + "\nalias x=\"ls\"\nalias bare=pwd\n  alias sp='a b'  \n"
                       "echo not-an-alias\nalias ='nameless'\n" + E + "\n");
  // This command mixes both kinds of quote, a dollar sign, a backslash and a non-ASCII letter. The
  // \\n is a backslash and an n in the saved text, not a line break, so the save is not refused.
  ASSERT_TRUE(aliases.SaveAlias("greet", "echo 'hi' \"$USER\" \\n é"));
  auto got = aliases.GetAliases();
  ASSERT_TRUE(got);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& a : *got) pairs.emplace_back(a.name, a.command);
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"x", "ls"}, {"bare", "pwd"}, {"sp", "a b"}, {"greet", "echo 'hi' \"$USER\" \\n é"}}));
}

TEST_F(AliasManagerTest, NoBlockMeansNoAliases) {
  home.write(".zshrc", "alias ll='ls'\n");
  auto got = aliases.GetAliases();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  fs::remove(zshrc());  // a missing file reads as empty too
  ASSERT_TRUE(aliases.GetAliases());
  EXPECT_TRUE(aliases.GetAliases()->empty());
}

// The file is written once before the loop, so one comparison after it covers all the refusals.
TEST_F(AliasManagerTest, RefusalsLeaveTheFileUntouched) {
  const std::string original = "export A=1\n" + B + "\nalias ll='ls'\n" + E + "\n";
  struct Case {
    std::string name;
    std::string command;
    std::string error;
  };
  const std::string letters = "must start with a letter and contain only letters, numbers, hyphens, or underscores";
  // The name cases come with a valid command and the command cases with a valid name, so one rule
  // is tested at a time. The last case passes its length of 4 because a plain literal would end at
  // the NUL byte and leave the valid command ls. A NUL is refused with the same message as a line
  // break.
  const std::vector<Case> cases = {
      {"", "ls", "alias name cannot be empty"},
      {std::string(51, 'a'), "ls", "alias name too long (max 50 characters)"},
      {"1abc", "ls", "alias name " + letters},
      {"my alias", "ls", "alias name " + letters},
      {"caf\xC3\xA9", "ls", "alias name " + letters},
      {"a=b", "ls", "alias name " + letters},
      {"rm", "ls", "'rm' is a reserved command and cannot be used as an alias"},
      {"sudo", "ls", "'sudo' is a reserved command and cannot be used as an alias"},
      {"quillet-reset", "ls", "'quillet-reset' is a reserved command and cannot be used as an alias"},
      {"python3", "ls", "'python3' is a reserved command and cannot be used as an alias"},
      {"unlink", "ls", "'unlink' is a reserved command and cannot be used as an alias"},
      {"ok", "  \t ", "alias command cannot be empty"},
      {"ok", "ls\ntouch /tmp/pwned", "alias command cannot contain line breaks"},
      {"ok", "ls\r", "alias command cannot contain line breaks"},
      {"ok", std::string("ls\0x", 4), "alias command cannot contain line breaks"},
  };
  home.write(".zshrc", original);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.command);
    auto saved = aliases.SaveAlias(c.name, c.command);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, c.error);
  }
  EXPECT_EQ(text(zshrc()), original);
  // A backup here would mean that a refused save had got as far as preparing to write.
  EXPECT_FALSE(fs::exists(home.path() / ".zshrc.quillet-backup"));
  // The count is pinned so that adding or dropping a reserved name has to be a deliberate change
  // here as well.
  EXPECT_EQ(reservedAliasNames().size(), 33u);

  // Fifty characters is the longest name accepted; the table above refuses 51.
  EXPECT_TRUE(aliases.SaveAlias(std::string(50, 'a'), "ls"));
  EXPECT_TRUE(aliases.SaveAlias("my-alias_2", "ls"));
}

// The two errors are told apart by the block. At first ll exists only outside a block, so there is
// nothing the manager may delete. Once the save has made a block, a name absent from it gets its
// own message.
TEST_F(AliasManagerTest, DeleteErrorsNameWhatIsMissing) {
  home.write(".zshrc", "alias ll='ls'\n");
  auto noBlock = aliases.DeleteAlias("ll");
  ASSERT_FALSE(noBlock);
  EXPECT_EQ(noBlock.error().message, "no quillet aliases found");
  ASSERT_TRUE(aliases.SaveAlias("gs", "git status"));
  auto missing = aliases.DeleteAlias("zz");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "alias 'zz' not found");
}

TEST_F(AliasManagerTest, AnAppendAfterASaveLandsOnItsOwnLine) {
  ASSERT_TRUE(aliases.SaveAlias("ll", "ls -la"));
  // The stream is a temporary that closes at the end of this statement, so the line is on disk
  // before the file is read back.
  std::ofstream(zshrc(), std::ios::app) << "export FROM_INSTALLER=1\n";
  auto t = text(zshrc());
  ASSERT_TRUE(t);
  // This depends on the newline after the end marker. Without it the appended text would join the
  // marker's line, which would then no longer be a bare end marker.
  EXPECT_TRUE(t->ends_with("\n" + E + "\nexport FROM_INSTALLER=1\n")) << *t;
  ASSERT_TRUE(aliases.SaveAlias("gs", "git status"));
  EXPECT_TRUE(text(zshrc())->ends_with("alias gs='git status'\n" + E + "\nexport FROM_INSTALLER=1\n"));
}

// Three changes follow one another, yet the backup must still hold the text from before the first.
// If a later save refreshed it, the backup would contain the managed block and the user's own
// version would be lost.
TEST_F(AliasManagerTest, BackupIsMadeOnceFromTheFileAsTheUserHadIt) {
  home.write(".zshrc", "export MINE=1\n");
  ASSERT_TRUE(aliases.SaveAlias("a", "1"));
  ASSERT_TRUE(aliases.SaveAlias("b", "2"));
  ASSERT_TRUE(aliases.DeleteAlias("a"));
  EXPECT_EQ(text(home.path() / ".zshrc.quillet-backup"), "export MINE=1\n");
  auto st = fs::status(home.path() / ".zshrc.quillet-backup");
  EXPECT_EQ(st.permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(AliasManagerTest, NoBackupOfAFileThatDidNotExist) {
  ASSERT_TRUE(aliases.SaveAlias("a", "1"));
  EXPECT_FALSE(fs::exists(home.path() / ".zshrc.quillet-backup"));
}

// Writing a new file over the link's own name would turn the link into a regular file and leave
// the dotfiles copy stale, so the link, the target's text and its mode are all checked. Mode 0600
// is used because a file recreated with ordinary defaults would show a wider one.
TEST_F(AliasManagerTest, ALinkedFileStaysLinkedAndKeepsItsMode) {
  auto target = home.write("dotfiles/zshrc", "export MINE=1\n");
  fs::permissions(target, fs::perms(0600));
  // A relative link target is resolved from the folder that holds the link, so this points at
  // dotfiles/zshrc under the temporary HOME.
  fs::create_symlink("dotfiles/zshrc", zshrc());
  ASSERT_TRUE(aliases.SaveAlias("ll", "ls -la"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(zshrc())));
  EXPECT_EQ(text(target), "export MINE=1\n\n" + B + "\nalias ll='ls -la'\n" + E + "\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
  // No temporary file is left beside either name.
  for (const auto& dir : {home.path(), home.path() / "dotfiles"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();
    }
  }
}

// Two threads save 20 names each, from t0a0 to t1a19, through one manager. A save keeps the rest
// of the file, so two that overlapped without a lock could both start from the same text and the
// later write would drop the other's alias.
TEST_F(AliasManagerTest, ConcurrentSavesAreAllKept) {
  home.write(".zshrc", "export MINE=1\n");
  std::vector<std::jthread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 20; ++i) {
        auto saved = aliases.SaveAlias("t" + std::to_string(t) + "a" + std::to_string(i), "echo " + std::to_string(i));
        EXPECT_TRUE(saved) << saved.error().message;
      }
    });
  }
  // Destroying a jthread joins it, so both writers have finished before the file is read.
  threads.clear();
  auto got = aliases.GetAliases();
  ASSERT_TRUE(got);
  std::set<std::string> names;
  for (const auto& a : *got) names.insert(a.name);
  // The set counts distinct names and the list counts entries. Both being 40 means that no alias
  // was lost and none was written twice.
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(got->size(), 40u);
  EXPECT_TRUE(text(zshrc())->starts_with("export MINE=1\n"));
}

// With bash as the login shell, a change is made in .zshrc and in .bashrc. The .bashrc gets its
// own backup from before the first save, and a delete reaches both files.
TEST_F(AliasManagerTest, BashLoginShellGetsTheSameBlockInBashrc) {
  ScopedEnv bash("SHELL", "/usr/bin/bash");
  home.write(".bashrc", "# debian default\nHISTSIZE=1000\n");
  ASSERT_TRUE(aliases.SaveAlias("ll", "ls -la"));
  ASSERT_TRUE(aliases.SaveAlias("gs", "git status"));
  EXPECT_EQ(text(bashrc()), "# debian default\nHISTSIZE=1000\n\n" + B + "\nalias ll='ls -la'\nalias gs='git status'\n" + E + "\n");
  EXPECT_EQ(text(home.path() / ".bashrc.quillet-backup"), "# debian default\nHISTSIZE=1000\n");
  ASSERT_TRUE(aliases.DeleteAlias("ll"));
  EXPECT_EQ(text(bashrc()), "# debian default\nHISTSIZE=1000\n\n" + B + "\nalias gs='git status'\n" + E + "\n");
  // The .zshrc did not exist before, so its text starts with the empty line that precedes a new
  // block.
  EXPECT_EQ(text(zshrc()), "\n" + B + "\nalias gs='git status'\n" + E + "\n");

  // Once it holds the block it is kept in step whatever the shell.
  ScopedEnv zsh("SHELL", "/bin/zsh");
  ASSERT_TRUE(aliases.SaveAlias("k", "kubectl"));
  EXPECT_TRUE(text(bashrc())->find("alias k='kubectl'\n") != std::string::npos);
}

TEST_F(AliasManagerTest, ZshLoginShellLeavesBashrcAlone) {
  home.write(".bashrc", "HISTSIZE=1000\n");
  ASSERT_TRUE(aliases.SaveAlias("ll", "ls -la"));
  EXPECT_EQ(text(bashrc()), "HISTSIZE=1000\n");
  // With no SHELL set, .bashrc is left alone just as with zsh.
  ScopedEnv noShell("SHELL", nullptr);
  ASSERT_TRUE(aliases.SaveAlias("gs", "git status"));
  EXPECT_EQ(text(bashrc()), "HISTSIZE=1000\n");
}

// Aliases before and after the block both count as the user's own, while one inside it is the
// manager's and gives no warning. A name containing a slash must not be followed as a path, or
// ../../bin/ls could be reported as a system command.
TEST_F(AliasManagerTest, ConflictsComeFromOutsideTheBlockAndTheCommandPath) {
  home.write(".zshrc", "alias gs='git status -sb'\n" + B + "\nalias mine='echo'\n" + E + "\nalias late=\"ls\"\n");
  struct Case {
    std::string name;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"gs", "existing alias: git status -sb"},
      {"late", "existing alias: ls"},
      {"mine", ""},
      {"ls", "shadows system command: " + platform::lookupCommand("ls")},
      {"quillet-no-such-command-xyz", ""},
      {"../../bin/ls", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = aliases.CheckAliasConflict(c.name);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.warning);
  }
  // If the lookup found nothing, the expected warning for ls would end without a path and the case
  // above would prove little.
  EXPECT_FALSE(platform::lookupCommand("ls").empty());
}

TEST_F(AliasManagerTest, AnUnreadableFileIsAnErrorAndNothingIsWritten) {
  // Reading a folder as a file fails even for root, which taking away the file's permissions would
  // not guarantee.
  fs::create_directories(zshrc());  // a folder where the file should be
  auto saved = aliases.SaveAlias("ll", "ls");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message.starts_with("failed to read .zshrc: ")) << saved.error().message;
  EXPECT_TRUE(fs::is_directory(zshrc()));
  EXPECT_FALSE(aliases.GetAliases());
  EXPECT_FALSE(aliases.CheckAliasConflict("ll"));
}

// Suggestions have to be usable as they stand: the name must pass validation, and the command must
// start claude with a slash command from the set below.
TEST_F(AliasManagerTest, SuggestionsStartClaudeOnCatalogueSlashCommands) {
  // The Claude command files the catalogue's skills install.
  const std::set<std::string> catalogueCommands = {"google", "market", "pdf", "webreader"};
  auto suggested = aliases.GetSuggestedAliases();
  ASSERT_EQ(suggested.size(), 4u);
  std::set<std::string> names;
  for (const auto& s : suggested) {
    SCOPED_TRACE(s.name);
    names.insert(s.name);
    EXPECT_TRUE(validateAliasName(s.name));
    ASSERT_TRUE(s.command.starts_with("claude /"));
    // The prefix "claude /" is eight characters long, so "claude /google" leaves "google" to look
    // up.
    EXPECT_TRUE(catalogueCommands.contains(s.command.substr(8))) << s.command;
    EXPECT_FALSE(s.description.empty());
    EXPECT_FALSE(s.skillId.empty());
  }
  EXPECT_EQ(names.size(), 4u);
  // nlohmann::json keeps object keys sorted, so the dump is stable and can be compared as text.
  // This pins the key names as well as the values.
  EXPECT_EQ(nlohmann::json(suggested[0]).dump(),
            R"({"command":"claude /google","description":"Open Google Drive with AI","name":"docs","skillId":"google"})");
}

// Real shells read the block back: the alias runs exactly the saved command.
TEST_F(AliasManagerTest, RealZshAndBashRunExactlyTheSavedCommand) {
  // Saves must reach .bashrc too, because the bash run below reads its aliases from there.
  ScopedEnv bash("SHELL", "/bin/bash");
  // printf repeats its format for each argument, so the angle brackets show where the shell split
  // the words. The first command prints <it's><'x'>, the second <$HOME><probe value>, and the
  // third <a\b><c\d><e\f>. Raw string literals keep the backslashes as the shell will see them.
  const std::vector<std::pair<std::string, std::string>> saved = {
      {"quote", R"(printf '<%s>' 'it'"'"'s' "'x'")"},
      {"dollar", R"(printf '<%s>' '$HOME' "$QUILLET_ALIAS_PROBE")"},
      {"backslash", R"(printf '<%s>' 'a\b' "c\\d" e\\f)"},
      {"accents", "printf '<%s>' 'héllo wörld €' 日本"},
  };
  for (const auto& [name, command] : saved) ASSERT_TRUE(aliases.SaveAlias(name, command));

  auto got = aliases.GetAliases();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ((*got)[i].command, saved[i].second);

  platform::ProcessRunner runner;
  // The shells get this list instead of the test's own environment, with HOME pointing at the
  // files just written. The probe value contains a space, so losing the double quotes around the
  // variable would split it in two in bash.
  std::vector<std::string> env = {"HOME=" + home.str(), "PATH=/usr/bin:/bin", "TERM=dumb",
                                  "QUILLET_ALIAS_PROBE=probe value", "LANG=C.UTF-8"};
  // A failed run is recorded as a test failure. If the program could not be run at all the result
  // is an empty string, which the check on the expected output then catches.
  auto run = [&](std::vector<std::string> argv) {
    platform::ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.env = env;
    spec.workDir = home.str();
    spec.timeout = std::chrono::seconds(60);
    auto r = runner.run(spec);
    EXPECT_TRUE(r && r->succeeded()) << (r ? r->describe() + " " + r->err : r.error().message);
    return r ? r->out : std::string();
  };
  for (const auto& [name, command] : saved) {
    SCOPED_TRACE(name);
    // The reference output comes from sh running the command directly, without any alias, so the
    // comparison shows whether saving and reading back changed its meaning.
    const std::string expected = run({"/bin/sh", "-c", command});
    ASSERT_FALSE(expected.empty());
    // The -i is needed in both calls: zsh reads .zshrc and bash reads .bashrc for interactive
    // shells, and bash does not expand aliases in a non-interactive one by default.
    EXPECT_EQ(run({"zsh", "-i", "-c", name}), expected);
    EXPECT_EQ(run({"bash", "-i", "-c", name}), expected);
  }
}

}  // namespace
}  // namespace quillet::aliases
