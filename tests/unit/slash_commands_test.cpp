// The Claude slash commands in ~/.claude/commands: what is listed with which description, what a
// page-given name reads, and what is never touched (sub-folders, other files, FIFOs, links).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../support/TempHome.h"
#include "app/App.h"
#include "bridge/Registry.h"
#include "terminal/SlashCommands.h"

namespace quillet::terminal {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// A command file as the skills render it: their fixed header, then the skill's own text.
std::string renderedCommand(const std::string& body) {
  // The listing has to pass over exactly this header to reach the skill's own text. If the wording
  // drifts from what the skills render, this test no longer stands for real command files. The
  // skill tests spell out the same bytes.
  return "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n"
         "If the request is empty, `help`, `--help`, or `?`, return a concise help menu before doing "
         "anything else. Include what the skill does, the exact managed command paths, three example "
         "requests, and key failure modes.\n\n## Rules\n\n- Read the installed `SKILL.md` first.\n"
         "- Do not say the skill is missing if it exists in the quillet-managed skill directories.\n"
         "- Treat DNS, auth, browser, and permission errors as runtime blockers, not missing-skill errors.\n\n"
         "Follow the instructions below to complete the user's request.\n\n" +
         body + "\n";
}

TEST(SlashCommands, ListsPlainMarkdownFilesWithTheirDescriptions) {
  TempHome home;
  TempDir elsewhere;
  const std::string dir = "/.claude/commands/";
  // The heading and the blank line are passed over, and the description is the first plain line
  // alone.
  home.write(".claude/commands/title.md", "# Title\n\nA plain sentence.\nMore text.\n");
  // Headings and blank space only: the command is still listed, with an empty description.
  home.write(".claude/commands/headings.md", "# One\n\n## Two\n\n   \n");
  // Nine line feeds push the text down to line ten. The description expected then is both lines,
  // unlike title.md, where only the first sentence is taken.
  home.write(".claude/commands/nine.md", std::string(9, '\n') + "line one\nline two\n");
  home.write(".claude/commands/front.md",
             "---\nname: front\ndescription: \"Summarise a folder\"\n---\n# Front\n\nBody line\n");
  // A description with no value counts as missing, so the search goes on in the body, past the
  // heading, to the first plain line.
  home.write(".claude/commands/frontbare.md", "---\nname: x\ndescription:   \n---\n# T\n\nBody line\n");
  home.write(".claude/commands/google.md",
             renderedCommand("# Google Workspace\n\nUse gog for Gmail, Calendar and Drive."));
  home.write(".claude/commands/notes.txt", "not a command\n");
  home.write(".claude/commands/.md", "no name\n");
  // A folder whose own name ends in .md: the name alone must not make it a command.
  home.write(".claude/commands/sub.md/inner.md", "in a sub-folder\n");
  home.write(".claude/commands/deeper/x.md", "in a sub-folder\n");
  // Opening a FIFO for reading blocks until a writer appears, so the listing must recognise it by
  // its type before opening it, or this test would hang.
  ASSERT_EQ(::mkfifo((home.str() + dir + "pipe.md").c_str(), 0644), 0);
  auto outside = elsewhere.write("secret.md", "outside the folder\n");
  fs::create_symlink(outside, home.path() / ".claude/commands/link.md");

  struct Row {
    std::string id;
    std::string description;
  };
  // Sorted by id, although the files were written in another order.
  const std::vector<Row> expected = {
      {"front", "Summarise a folder"},
      {"frontbare", "Body line"},
      {"google", "Use gog for Gmail, Calendar and Drive."},
      {"headings", ""},
      {"nine", "line one\nline two"},
      {"title", "A plain sentence."},
  };
  auto listed = listSlashCommands();
  // Fatal on a mismatch, because the loop below indexes the result by the expected length.
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(listed[i].id, expected[i].id);
    EXPECT_EQ(listed[i].name, expected[i].id);
    EXPECT_EQ(listed[i].description, expected[i].description);
  }
  // The JSON library keeps object keys sorted, so the dumped text has a fixed order and can be
  // compared as a string.
  EXPECT_EQ(nlohmann::json(listed[0]).dump(),
            R"({"description":"Summarise a folder","id":"front","name":"front"})");
}

TEST(SlashCommands, ContentIsReadOnlyFromTheCommandsFolder) {
  TempHome home;
  TempDir elsewhere;
  // Three files share one name in three folders, each with its own text, so the text returned
  // tells which folder was read.
  home.write(".claude/commands/other.md", "the command\n");
  home.write(".claude/other.md", "one folder up\n");
  home.write("other.md", "in the home folder\n");
  home.write(".claude/commands/b.md", "bee\n");
  ASSERT_EQ(::mkfifo((home.str() + "/.claude/commands/pipe.md").c_str(), 0644), 0);
  fs::create_symlink(elsewhere.write("secret.md", "outside\n"), home.path() / ".claude/commands/link.md");

  struct Case {
    std::string name;
    std::string text;   // expected text, or
    std::string error;  // expected error
  };
  // Only the last part of the given name counts: ../../other becomes other, a/b and b/ both become
  // b. An empty name becomes a single dot, which is why its error message ends in one.
  const std::vector<Case> cases = {
      {"other", "the command\n", ""},
      {"../../other", "the command\n", ""},
      {"a/b", "bee\n", ""},
      {"b/", "bee\n", ""},
      {"nope", "", "command not found: nope"},
      {"pipe", "", "command not found: pipe"},
      {"link", "", "command not found: link"},
      {"..", "", "command not found: .."},
      {"", "", "command not found: ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = readSlashCommand(c.name);
    // An empty error column marks a case that must succeed.
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.text);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

TEST(SlashCommands, AMissingFolderIsAnEmptyListThatReachesThePageAsNull) {
  TempHome home;
  auto app = NewApp();
  bridge::Registry registry;
  app->bindMethods(registry);
  auto listed = registry.call("GetAvailableCommands", nlohmann::json::array());
  ASSERT_TRUE(listed.ok);
  // An empty list arrives as null and not as an empty array, so the page has to accept both null
  // and arrays.
  EXPECT_TRUE(listed.result->is_null());

  // Written after the application was made and first asked, so the next call must read the folder
  // anew.
  home.write(".claude/commands/hello.md", "# Hello\nSay hello.\n");
  listed = registry.call("GetAvailableCommands", nlohmann::json::array());
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(*listed.result, nlohmann::json::parse(R"([{"id":"hello","name":"hello","description":"Say hello."}])"));
  auto content = registry.call("GetCommandContent", nlohmann::json::array({"hello"}));
  ASSERT_TRUE(content.ok);
  EXPECT_EQ(*content.result, "# Hello\nSay hello.\n");

  // From here on HOME is unset. Listing treats that as no commands, while reading a command
  // reports the reason.
  quillet::testing::ScopedEnv noHome("HOME", nullptr);
  EXPECT_TRUE(listSlashCommands().empty());
  auto unknown = readSlashCommand("hello");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "$HOME is not defined");
}

}  // namespace
}  // namespace quillet::terminal
