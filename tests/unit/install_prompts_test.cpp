// The install queue's pure rules: the order of the queue and the two prompts it answers.
#include <gtest/gtest.h>

#include "setup/InstallOrder.h"
#include "setup/InstallPrompts.h"

namespace quillet::setup {
namespace {

// Each pair is the requested list and the expected order. Catalogue order wins over request order,
// and a repeated id stays in the queue next to its twin, so claude asked for twice comes out
// twice. An id that is not in the catalogue, such as rust, goes to the end.
TEST(NormalizeInstallOrder, CatalogueToolsFirstThenOthersAsRequestedWithDuplicates) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<V, V>> cases = {
      {{}, {}},
      {{"claude"}, {"claude"}},
      {{"jq", "homebrew"}, {"homebrew", "jq"}},
      {{"claude", "git", "homebrew", "claude"}, {"homebrew", "git", "claude", "claude"}},
      {{"nerd-font", "xcode-tools", "homebrew", "go"}, {"homebrew", "xcode-tools", "go", "nerd-font"}},
      {{"opencode", "codex", "rust", "codex", "jq"}, {"jq", "opencode", "codex", "codex", "rust"}},
      {{"git", "git"}, {"git", "git"}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeInstallOrder(in), out);
  // Homebrew counts 120 and git 30; rust adds 30 as well, so an id need not be installable to have
  // an estimate.
  EXPECT_EQ(totalInstallEstimate({"homebrew", "git", "rust"}), 120 + 30 + 30);
}

TEST(SudoPrompt, AnswersRealPromptsOnTheLastLineOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Password:", true},
      {"Password: ", true},
      {"[sudo] password for alice: ", true},
      {"\x1b[1m[sudo] password for alice:\x1b[0m ", true},
      {"==> Checking for `sudo` access (which may request your password)...\r\n[sudo] password for bob:", true},
      {"[sudo] password for alice: \r\n\r\n", true},
      {"PASSWORD FOR root:", true},
      {"Enter your password: ", true},
      // Near misses: not at the end of the line, not the last line, or no colon.
      {"Password: ok\r\n", false},
      {"[sudo] password for alice: \r\nSorry, try again.\r\n", false},
      {"password", false},
      {"Your password will be asked", false},
      {"Password:\nInstalling...", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    // A fresh buffer for each case keeps an earlier prompt from deciding a later one. The check
    // gets the text that the append returns, which is how the coloured sudo prompt is matched
    // without its escape sequences.
    std::string buffer;
    EXPECT_EQ(shouldAutoSendSudoPassword(appendSetupRecentOutput(buffer, text)), expected) << text;
  }
}

TEST(HomebrewContinuePrompt, OnlyForHomebrewAndOnlyOnTheLastLine) {
  const std::string prompt =
      "==> The following new directories will be created:\r\n/home/linuxbrew/.linuxbrew/bin\r\n"
      "\x1b[1mPress \x1b[4mRETURN\x1b[0m\x1b[1m/\x1b[4mENTER\x1b[0m\x1b[1m to continue or any other key to abort:\x1b[0m\r\n";
  std::string buffer;
  // The escape sequences sit between the words of the prompt, so it can match only once they are
  // stripped. The trailing line end does not hide it, because the last line that is not empty
  // counts.
  const std::string text = appendSetupRecentOutput(buffer, prompt);
  EXPECT_TRUE(shouldAutoContinueHomebrew("homebrew", text));
  EXPECT_FALSE(shouldAutoContinueHomebrew("git", text));
  EXPECT_TRUE(shouldAutoContinueHomebrew("homebrew", "Press ENTER to continue"));
  EXPECT_TRUE(shouldAutoContinueHomebrew("homebrew", "press return to continue"));
  EXPECT_FALSE(shouldAutoContinueHomebrew("homebrew", "Press RETURN to continue\r\n==> Downloading"));
  EXPECT_FALSE(shouldAutoContinueHomebrew("homebrew", "Press any key"));
}

// A lone carriage return ends a line too, so "one\rtwo" gives "two". Text made only of blanks and
// line ends gives an empty string.
TEST(LastPromptLine, SplitsAtEveryLineEndAndTrims) {
  EXPECT_EQ(lastNonEmptyPromptLine("a\r\nb  \r\n\r\n"), "b");
  EXPECT_EQ(lastNonEmptyPromptLine("one\rtwo"), "two");
  EXPECT_EQ(lastNonEmptyPromptLine("  \r\n \n"), "");
  EXPECT_EQ(lastNonEmptyPromptLine("  single  "), "single");
}

TEST(RecentOutput, KeepsTheLast2048BytesOnceAbove4096AndNeverSplitsACharacter) {
  std::string buffer;
  appendSetupRecentOutput(buffer, std::string(4000, 'a'));
  EXPECT_EQ(buffer.size(), 4000u);
  appendSetupRecentOutput(buffer, std::string(96, 'b'));
  EXPECT_EQ(buffer.size(), 4096u) << "exactly at the limit nothing is cut";
  // Only the c counts, not the colour codes around it: 4096 + 1 = 4097 is over the limit, so the
  // last 2048 bytes stay, which are 1951 a, 96 b and the c.
  appendSetupRecentOutput(buffer, "\x1b[31mc\x1b[0m");
  EXPECT_EQ(buffer.size(), 2048u);
  EXPECT_EQ(buffer.back(), 'c');
  EXPECT_EQ(buffer, std::string(1951, 'a') + std::string(96, 'b') + "c");

  // A four-byte emoji straddling the cut point is dropped whole, not cut in half.
  std::string emoji;
  // The filler is 2047 bytes, so the emoji takes offsets 2047 to 2050. The total is 2047 + 4 +
  // 2046 = 4097, and keeping 2048 bytes would cut at offset 2049, in the middle of the emoji. Its
  // last two bytes go as well, which leaves 2046.
  std::string filler(4096 - 2048 - 1, 'x');
  appendSetupRecentOutput(emoji, filler);
  appendSetupRecentOutput(emoji, "\xF0\x9F\x8D\xBA" + std::string(2046, 'y'));
  EXPECT_EQ(emoji.size(), 2046u);
  EXPECT_EQ(emoji, std::string(2046, 'y'));

  std::string cursor;
  // A move of the cursor to the right becomes one space, here for three columns, so that words set
  // apart this way do not run together.
  EXPECT_EQ(appendSetupRecentOutput(cursor, "a\x1b[3Cb"), "a b");
}

}  // namespace
}  // namespace quillet::setup
