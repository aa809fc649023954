/*
 * Checks how HookConfig::ensure() registers the pre-tool-use hook in .claude/settings.json below a
 * temporary home. The tests seed that file or leave it out, call ensure(), then read the result
 * back. Expected documents are mostly the seed plus ourEntry(), so a user setting that was lost or
 * altered shows up as a difference. Most comparisons are on parsed JSON, which ignores layout; raw
 * text is compared where the layout itself or an untouched file matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "guardrails/HookConfig.h"

namespace quillet::guardrails {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillet::testing::readText;
using quillet::testing::TempHome;

class HookConfigTest : public ::testing::Test {
 protected:
  fs::path settingsPath() const { return home.path() / ".claude" / "settings.json"; }
  std::string hookCommand() const { return home.str() + "/.config/quillet/guardrails/hooks/pre-tool-use"; }
  // json::array is spelled out for the hooks list, while the brace lists of key and value pairs
  // turn into objects. The matcher, the timeout and the command must equal what ensure() writes,
  // as the tests compare whole entries.
  json ourEntry() const {
    return {{"matcher", "Bash|Write|Edit|MultiEdit|NotebookEdit"},
            {"hooks", json::array({{{"type", "command"}, {"command", hookCommand()}, {"timeout", 10}}})}};
  }
  json readSettings() const { return json::parse(readText(settingsPath())); }

  TempHome home;
  // Declared after home because its callback reads home: members are built in this order and
  // destroyed in reverse, so home is there for as long as config is.
  HookConfig config{[this] { return home.str(); }};
};

TEST_F(HookConfigTest, WritesTheRegistrationIntoAMissingSettingsFile) {
  ASSERT_TRUE(config.ensure());

  // Compared as text because parsing would hide the two-space indent and the final line break. The
  // keys stand in alphabetical order, as nlohmann::json keeps them sorted.
  const std::string expected = "{\n"
                               "  \"hooks\": {\n"
                               "    \"PreToolUse\": [\n"
                               "      {\n"
                               "        \"hooks\": [\n"
                               "          {\n"
                               "            \"command\": \"" + hookCommand() + "\",\n"
                               "            \"timeout\": 10,\n"
                               "            \"type\": \"command\"\n"
                               "          }\n"
                               "        ],\n"
                               "        \"matcher\": \"Bash|Write|Edit|MultiEdit|NotebookEdit\"\n"
                               "      }\n"
                               "    ]\n"
                               "  }\n"
                               "}\n";
  EXPECT_EQ(readText(settingsPath()), expected);
  struct stat st{};
  ASSERT_EQ(::stat(settingsPath().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(settingsPath().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(HookConfigTest, KeepsEveryOtherSettingAndHookAndAddsOneEntryOverTwoRuns) {
  // The seed has something to lose at each level: other top-level settings, another hook event,
  // another PreToolUse entry, and a plain string in that array, which ensure() must pass over
  // without failing on it or dropping it.
  json user = {
      {"model", "opus"},
      {"env", {{"FOO", "1"}}},
      {"permissions", {{"allow", json::array({"Bash(ls:*)"})}}},
      {"hooks",
       {{"PostToolUse", json::array({{{"matcher", "Write"}, {"hooks", json::array({{{"type", "command"}, {"command", "fmt.sh"}}})}}})},
        {"PreToolUse", json::array({{{"matcher", "Bash"}, {"hooks", json::array({{{"type", "command"}, {"command", "audit.sh"}}})}},
                                    "not an entry"})}}},
  };
  home.write(".claude/settings.json", user.dump(4));

  ASSERT_TRUE(config.ensure());
  const std::string afterFirst = readText(settingsPath());
  struct stat first{};
  ASSERT_EQ(::stat(settingsPath().c_str(), &first), 0);
  ASSERT_TRUE(config.ensure());
  EXPECT_EQ(readText(settingsPath()), afterFirst);
  // Nothing to change: the file is not written again (the AI tool reloads a file that changes).
  struct stat second{};
  ASSERT_EQ(::stat(settingsPath().c_str(), &second), 0);
  // A new file renamed over the settings would have another inode number, even with the same bytes
  // in it.
  EXPECT_EQ(second.st_ino, first.st_ino);

  json expected = user;
  // Our entry goes to the end, after the plain string, so the user's own entries keep their
  // positions.
  expected["hooks"]["PreToolUse"].push_back(ourEntry());
  EXPECT_EQ(readSettings(), expected);
}

TEST_F(HookConfigTest, ReplacesAnEarlierRegistrationInPlace) {
  // The earlier registration sits at index 1 between two foreign entries, with a different
  // matcher, folder and timeout. It must still be recognised and replaced as a whole at index 1,
  // leaving first.sh and last.sh around it.
  json user = {{"hooks",
                {{"PreToolUse",
                  json::array({{{"matcher", "Bash"}, {"hooks", json::array({{{"command", "first.sh"}}})}},
                               {{"matcher", "Bash"}, {"hooks", json::array({{{"type", "command"}, {"command", "/Applications/quillet.app/hooks/pre-tool-use.sh"}, {"timeout", 5}}})}},
                               {{"matcher", "Edit"}, {"hooks", json::array({{{"command", "last.sh"}}})}}})}}}};
  home.write(".claude/settings.json", user.dump());

  ASSERT_TRUE(config.ensure());

  json expected = user;
  expected["hooks"]["PreToolUse"][1] = ourEntry();
  EXPECT_EQ(readSettings(), expected);
}

TEST_F(HookConfigTest, AnUpgradeFromTheHookScriptPointsTheSameEntryAtTheProgram) {
  // The old command differs from hookCommand() only in its .sh ending, so a search for the exact
  // new command would miss it and append a third entry.
  json user = {{"hooks",
                {{"PreToolUse",
                  json::array({{{"matcher", "Bash"}, {"hooks", json::array({{{"command", "mine.sh"}}})}},
                               {{"matcher", "Bash|Write|Edit"},
                                {"hooks", json::array({{{"type", "command"}, {"command", home.str() + "/.config/quillet/guardrails/hooks/pre-tool-use.sh"}, {"timeout", 10}}})}}})}}}};
  home.write(".claude/settings.json", user.dump());

  ASSERT_TRUE(config.ensure());

  json expected = user;
  expected["hooks"]["PreToolUse"][1] = ourEntry();
  EXPECT_EQ(readSettings(), expected);
  EXPECT_EQ(readSettings()["hooks"]["PreToolUse"].size(), 2u);
}

TEST_F(HookConfigTest, ReplacesHooksAndPreToolUseOfTheWrongShape) {
  struct Case {
    json settings;
    json expected;
  };
  // Only the part with the wrong shape gives way. In the first case hooks is a string and is
  // replaced, while model stays; in the second hooks is a usable object, so just PreToolUse is
  // replaced and Stop stays.
  const Case cases[] = {
      {{{"hooks", "x"}, {"model", "opus"}}, {{"hooks", {{"PreToolUse", json::array({ourEntry()})}}}, {"model", "opus"}}},
      {{{"hooks", {{"PreToolUse", {{"a", 1}}}, {"Stop", json::array()}}}},
       {{"hooks", {{"PreToolUse", json::array({ourEntry()})}, {"Stop", json::array()}}}}},
  };
  for (const Case& c : cases) {
    home.write(".claude/settings.json", c.settings.dump());
    ASSERT_TRUE(config.ensure());
    EXPECT_EQ(readSettings(), c.expected) << c.settings.dump();
  }
}

TEST_F(HookConfigTest, NeverOverwritesASettingsFileThatIsNotAJsonObject) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The first two texts fail to parse: one is cut off, the other starts with a comment, which the
  // JSON parser rejects by default. The last two are valid JSON but hold an array and a string,
  // hence the other message.
  const Case cases[] = {
      {"{\"model\": \"opus\",\n  \"env\": {\n", "is not valid JSON"},
      {"// my settings\n{\"model\": \"opus\"}", "is not valid JSON"},
      {"[1, 2, 3]\n", "does not hold a JSON object"},
      {"\"opus\"", "does not hold a JSON object"},
  };
  for (const Case& c : cases) {
    home.write(".claude/settings.json", c.text);
    auto status = config.ensure();
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().message,
              "cannot register hook: " + settingsPath().string() + " " + c.error);
    EXPECT_EQ(readText(settingsPath()), c.text);
    // Counts the entries of .claude; settings.json must be the only one, so a temporary file left
    // by the refused update would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsPath().parent_path()), fs::directory_iterator()), 1)
        << "a stray file was left beside the settings";
  }
}

TEST_F(HookConfigTest, TreatsABlankSettingsFileAsEmpty) {
  // A space and a line break are not valid JSON, so blank text needs its own treatment before the
  // parse error that other broken files get.
  home.write(".claude/settings.json", " \n");
  ASSERT_TRUE(config.ensure());
  EXPECT_EQ(readSettings(), json({{"hooks", {{"PreToolUse", json::array({ourEntry()})}}}}));
}

TEST_F(HookConfigTest, KeepsTheFilesPermissionsAndItsSymbolicLink) {
  // The real file lives in another folder, with 0600 instead of the 0644 a new file gets. Renaming
  // a new file over settingsPath() would replace the link and leave this one unchanged; the checks
  // below look at both ends.
  const fs::path real = home.write("dotfiles/claude-settings.json", "{\"model\": \"opus\"}");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(settingsPath().parent_path());
  fs::create_symlink(real, settingsPath());

  ASSERT_TRUE(config.ensure());

  EXPECT_TRUE(fs::is_symlink(settingsPath()));
  EXPECT_EQ(json::parse(readText(real))["model"], "opus");
  EXPECT_EQ(json::parse(readText(real))["hooks"]["PreToolUse"], json::array({ourEntry()}));
  struct stat st{};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HookConfigTest, ReportsAMissingHomeAndAnUncreatableClaudeDir) {
  HookConfig homeless([] { return std::string(); });
  auto status = homeless.ensure();
  ASSERT_FALSE(status);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(status.error().message.rfind("cannot find home dir: ", 0), 0u) << status.error().message;

  // A plain file with the folder's name makes creating the folder fail.
  home.write(".claude", "a file where the folder should be");
  status = config.ensure();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.rfind("cannot create .claude dir: ", 0), 0u) << status.error().message;
}

}  // namespace
}  // namespace quillet::guardrails
