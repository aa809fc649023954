#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "assets/EmbeddedTree.h"
#include "guardrails/CodexRules.h"

namespace quillet::guardrails {
namespace {

namespace fs = std::filesystem;
using quillet::testing::readText;
using quillet::testing::TempHome;

// ---- the text edit of config.toml --------------------------------------------------------

TEST(CodexConfigEdit, AddsTheTrashToTheSandboxTable) {
  const std::string trash = "/Users/ann/.Trash";
  const std::string roots = "writable_roots = [\"/Users/ann/.Trash\"]";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"empty file", "", "\n[sandbox_workspace_write]\n" + roots + "\n"},
      {"other settings, final line feed",
       "model = \"o3\"\n",
       "model = \"o3\"\n\n[sandbox_workspace_write]\n" + roots + "\n"},
      {"last line without line feed",
       "model = \"o3\"\n[profiles.fast]\nmodel = \"o4-mini\"",
       "model = \"o3\"\n[profiles.fast]\nmodel = \"o4-mini\"\n\n[sandbox_workspace_write]\n" + roots + "\n"},
      {"table without writable_roots",
       "model = \"o3\"\n\n[sandbox_workspace_write]\nnetwork_access = true\n\n[tui]\nnotifications = false\n",
       "model = \"o3\"\n\n[sandbox_workspace_write]\n" + roots +
           "\nnetwork_access = true\n\n[tui]\nnotifications = false\n"},
      {"existing list",
       "[mcp_servers.docs]\ncommand = \"docs\"\n\n[sandbox_workspace_write]\nwritable_roots = [\"/tmp/a\"]\n"
       "network_access = false\n",
       "[mcp_servers.docs]\ncommand = \"docs\"\n\n[sandbox_workspace_write]\n"
       "writable_roots = [\"/Users/ann/.Trash\", \"/tmp/a\"]\nnetwork_access = false\n"},
      {"existing empty list",
       "[sandbox_workspace_write]\nwritable_roots = []\n",
       "[sandbox_workspace_write]\nwritable_roots = [\"/Users/ann/.Trash\", ]\n"},
  };
  for (const Case& c : cases) {
    auto edited = CodexRules::withTrashWritable(c.before, trash);
    ASSERT_TRUE(edited) << c.name;
    EXPECT_EQ(*edited, c.after) << c.name;
  }
}

TEST(CodexConfigEdit, LeavesTextAloneWhenThereIsNothingItMayChange) {
  const std::string trash = "/Users/ann/.Trash";
  const char* untouched[] = {
      // Already there, in any form.
      "[sandbox_workspace_write]\nwritable_roots = [\"/Users/ann/.Trash\"]\n",
      "# see /Users/ann/.Trash\n",
      // A list written without the spaces around '=': not ours to rewrite.
      "[sandbox_workspace_write]\nwritable_roots=[\"/tmp/a\"]\n",
  };
  for (const char* text : untouched) {
    EXPECT_FALSE(CodexRules::withTrashWritable(text, trash)) << text;
  }
}

TEST(CodexConfigEdit, QuotesPathsAsTomlBasicStrings) {
  EXPECT_EQ(CodexRules::quoted("/home/a b/.Trash"), "\"/home/a b/.Trash\"");
  EXPECT_EQ(CodexRules::quoted("/h/\"x\"\\y"), "\"/h/\\\"x\\\"\\\\y\"");
  EXPECT_EQ(CodexRules::quoted("a\tb\nc\x01" "d\x7f"), "\"a\\tb\\nc\\u0001d\\u007F\"");
  EXPECT_EQ(CodexRules::quoted("/Users/zoë"), "\"/Users/zoë\"");
}

// ---- installing and removing -------------------------------------------------------------

class CodexRulesTest : public ::testing::Test {
 protected:
  fs::path rulesFile() const { return home.path() / ".codex" / "rules" / "quillet-safety.rules"; }
  fs::path configFile() const { return home.path() / ".codex" / "config.toml"; }
  std::string embeddedRules() const {
    auto* file = assets::findFile(assets::guardrails(), "codex-rules/quillet-safety.rules");
    return file ? std::string(file->bytes) : std::string();
  }

  TempHome home;
  std::map<std::string, std::string> preferences;
  CodexRules rules{[this] { return home.str(); },
                   [this](const std::string& key) {
                     auto it = preferences.find(key);
                     return it == preferences.end() ? std::string() : it->second;
                   }};
};

TEST_F(CodexRulesTest, InstallsTheRulesFileAndTheTrashRootOnce) {
  ASSERT_FALSE(embeddedRules().empty());
  ASSERT_TRUE(rules.ensure());

  EXPECT_EQ(readText(rulesFile()), embeddedRules());
  const std::string config =
      "\n[sandbox_workspace_write]\nwritable_roots = [\"" + home.str() + "/.local/share/Trash\"]\n";
  // The Trash exists before any sandbox needs to write into it.
  EXPECT_TRUE(fs::is_directory(home.path() / ".local/share/Trash/files"));
  EXPECT_TRUE(fs::is_directory(home.path() / ".local/share/Trash/info"));
  EXPECT_EQ(readText(configFile()), config);
  struct stat st{};
  ASSERT_EQ(::stat(rulesFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(configFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // In place already: the next start writes nothing.
  ASSERT_EQ(::stat(rulesFile().c_str(), &st), 0);
  const auto firstInode = st.st_ino;
  ASSERT_TRUE(rules.ensure());
  ASSERT_EQ(::stat(rulesFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, firstInode);

  // The right bytes with the wrong mode, then stale bytes: each is put right.
  ::chmod(rulesFile().c_str(), 0600);
  ASSERT_TRUE(rules.ensure());
  ASSERT_EQ(::stat(rulesFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  home.write(".codex/rules/quillet-safety.rules", "stale");
  ASSERT_TRUE(rules.ensure());
  EXPECT_EQ(readText(rulesFile()), embeddedRules());
  EXPECT_EQ(readText(configFile()), config);
}

TEST_F(CodexRulesTest, KeepsTheUsersConfigAroundTheEdit) {
  const std::string user = "model = \"o3\"\n\n[sandbox_workspace_write]\nwritable_roots = [\"/tmp/a\"]\n\n"
                           "[profiles.fast]\nmodel = \"o4-mini\"\n";
  home.write(".codex/config.toml", user);
  fs::permissions(configFile(), fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(rules.ensure());
  ASSERT_TRUE(rules.ensure());

  EXPECT_EQ(readText(configFile()),
            "model = \"o3\"\n\n[sandbox_workspace_write]\nwritable_roots = [\"" + home.str() +
                "/.local/share/Trash\", \"/tmp/a\"]\n\n[profiles.fast]\nmodel = \"o4-mini\"\n");
  struct stat st{};
  ASSERT_EQ(::stat(configFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CodexRulesTest, TouchesNothingWhenTheGuardrailIsSwitchedOff) {
  preferences["codexGuardrail"] = "false";
  ASSERT_TRUE(rules.ensure());
  EXPECT_FALSE(fs::exists(home.path() / ".codex"));

  // Any other value means on.
  preferences["codexGuardrail"] = "no";
  ASSERT_TRUE(rules.ensure());
  EXPECT_TRUE(fs::exists(rulesFile()));
}

TEST_F(CodexRulesTest, AFailedConfigEditLeavesTheRulesInstalled) {
  fs::create_directories(configFile());  // a folder where the file should be: unreadable
  auto status = rules.ensure();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.rfind("cannot read codex config: ", 0), 0u) << status.error().message;
  EXPECT_EQ(readText(rulesFile()), embeddedRules());
}

TEST_F(CodexRulesTest, ReportsAMissingHomeAndAnUncreatableRulesDir) {
  CodexRules homeless([] { return std::string(); }, nullptr);
  auto status = homeless.ensure();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.rfind("cannot find home dir: ", 0), 0u);

  home.write(".codex/rules", "a file where the folder should be");
  status = rules.ensure();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.rfind("cannot create codex rules dir: ", 0), 0u) << status.error().message;
}

TEST_F(CodexRulesTest, RemoveDeletesOnlyTheRulesFileAndNeverFails) {
  EXPECT_TRUE(rules.remove());  // nothing installed yet

  ASSERT_TRUE(rules.ensure());
  const std::string config = readText(configFile());
  EXPECT_TRUE(rules.remove());
  EXPECT_FALSE(fs::exists(rulesFile()));
  EXPECT_EQ(readText(configFile()), config);

  CodexRules homeless([] { return std::string(); }, nullptr);
  EXPECT_TRUE(homeless.remove());
}

}  // namespace
}  // namespace quillet::guardrails
