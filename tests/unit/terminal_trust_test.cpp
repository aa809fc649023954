// The folder-trust answer: recognised on the recorded screen of the current Claude CLI (words
// placed by cursor-column sequences, "No, exit" highlighted) and on the older phrasing, answered
// so that "Yes, I trust this folder" is confirmed, and only once per session.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "platform/FileSystem.h"
#include "terminal/TerminalService.h"
#include "terminal/TrustAnswerer.h"
#include "terminal/TrustPrompt.h"

namespace quillet::terminal {
namespace {

using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;
using quillet::testing::eventually;

// The recorded screen as the CLI wrote it, without the recorder's header line.
std::string recordedScreen() {
  auto raw = platform::readFile(std::string(QUILLET_TEST_FIXTURES) + "/claude-trust-screen.raw");
  EXPECT_TRUE(raw.has_value());
  std::string s = raw.value_or("");
  if (s.starts_with("Script started")) s.erase(0, s.find('\n') + 1);
  return s;
}

const std::string kHighlightedNo = "\x1b[2G\x1b[38;5;153m\u276F\x1b[4GNo,\x1b[8Gexit\x1b[39m";
const std::string kYesLineStart = "\x1b[4GYes,";

// The same screen with the highlight on the yes line.
std::string screenWithYesHighlighted() {
  std::string s = recordedScreen();
  size_t no = s.find(kHighlightedNo);
  EXPECT_NE(no, std::string::npos);
  s.replace(no, kHighlightedNo.size(), "\x1b[4GNo,\x1b[8Gexit");
  size_t yes = s.find(kYesLineStart);
  EXPECT_NE(yes, std::string::npos);
  s.replace(yes, kYesLineStart.size(), "\x1b[2G\x1b[38;5;153m\u276F\x1b[4GYes,");
  return s;
}

// The older phrasing: a cursor-forward in place of a space, no highlight glyph on the screen.
const std::string kOlderScreen =
    "Do\x1b[1Cyou trust the files in this folder?\r\n\r\n  1. Yes, proceed\r\n  2. No, exit\r\n";

TEST(TrustPrompt, RecordedScreenIsRecognisedOnlyOnceTheYesLineIsComplete) {
  const std::string screen = recordedScreen();
  const size_t yesEnd = screen.find("folder", screen.find(kYesLineStart)) + 6;
  ASSERT_LT(yesEnd, screen.size());
  // Fed one byte at a time: not before the last byte of the yes line, from then on yes.
  TrustPrompt prompt;
  for (size_t i = 0; i < screen.size(); ++i) {
    prompt.append(screen.substr(i, 1));
    ASSERT_EQ(prompt.questionSeen(), i + 1 >= yesEnd) << "after byte " << i;
  }
  EXPECT_EQ(prompt.answerKeys(), "\x1b[B\r");
}

TEST(TrustPrompt, AnswerKeysFollowTheHighlight) {
  struct Case {
    const char* name;
    std::string screen;
    std::string keys;
  };
  const Case cases[] = {
      {"recorded, No highlighted", recordedScreen(), "\x1b[B\r"},
      {"yes highlighted", screenWithYesHighlighted(), "\r"},
      {"older phrasing, no glyph", kOlderScreen, "\r"},
      {"older phrasing, numbered highlight on yes",
       "Do you trust the files in this folder?\r\n\u276F 1. Yes, proceed\r\n  2. No, exit\r\n", "\r"},
      {"yes line drawn above a highlighted refusal",
       "Do you trust the contents of this directory?\r\n  Yes, I trust this folder\r\n\u276F No, exit\r\n",
       "\x1b[A\r"},
  };
  for (const auto& c : cases) {
    TrustPrompt prompt;
    prompt.append(c.screen);
    EXPECT_TRUE(prompt.questionSeen()) << c.name;
    EXPECT_EQ(prompt.answerKeys(), c.keys) << c.name;
  }
}

TEST(TrustPrompt, OrdinaryOutputIsNotTakenForTheQuestion) {
  TrustPrompt prompt;
  prompt.append("user@host:~$ echo I trust this folder\r\nI trust this folder\r\n");
  prompt.append("Do you trust the\r\n");
  EXPECT_FALSE(prompt.questionSeen());
}

TEST(TrustPrompt, KeepsOnlyTheRecentTailOfALongSession) {
  TrustPrompt prompt;
  prompt.append(std::string(4000, 'x'));
  prompt.append(std::string(200, 'y'));
  EXPECT_EQ(prompt.recent().size(), TrustPrompt::kRecentKeep);
  EXPECT_TRUE(prompt.recent().ends_with(std::string(200, 'y')));
}

struct CountingWriter {
  std::mutex mu;
  std::vector<std::string> writes;
  TrustAnswerer::Writer writer() {
    return [this](std::string_view keys) {
      std::lock_guard lock(mu);
      writes.emplace_back(keys);
      return ok();
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mu);
    return writes;
  }
};

TEST(TrustAnswerer, AnswersOnceEvenWhenTheQuestionComesBack) {
  CountingWriter w;
  TrustAnswerer answerer(w.writer(), {}, std::chrono::milliseconds(1));
  const std::string screen = recordedScreen();
  answerer.observe(screen.substr(0, 700));
  answerer.observe(screen.substr(700));
  ASSERT_TRUE(eventually([&] { return answerer.answered(); }));
  answerer.observe(screen);
  answerer.observe(kOlderScreen);
  answerer.cancel();
  EXPECT_EQ(w.snapshot(), (std::vector<std::string>{"\x1b[B\r"}));
}

TEST(TrustAnswerer, ClosingBeforeTheDelayLeavesTheQuestionUnanswered) {
  CountingWriter w;
  TrustAnswerer answerer(w.writer(), {}, std::chrono::hours(1));
  answerer.observe(recordedScreen());
  answerer.cancel();  // returns at once although the delay is long
  EXPECT_FALSE(answerer.answered());
  EXPECT_TRUE(w.snapshot().empty());
}

// ---- against a real PTY and a fake CLI that plays the screen ---------------------------------

class TrustSessionTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir files;
  ScopedEnv shell{"SHELL", "/bin/bash"};
  RecordingEventSink sink;

  std::string recordPath() const { return files.str() + "/received"; }
  std::string received() const { return platform::readFile(recordPath()).value_or(""); }

  // Runs the fake CLI as the session's start-up command on the given screen.
  void start(TerminalService& svc, const std::string& id, const std::string& screen,
             const std::string& args) {
    auto screenPath = files.write(id + ".screen", screen).string();
    std::string cmd = std::string("'") + QUILLET_TEST_HELPERS_DIR + "/fake_claude_trust' '" +
                      screenPath + "' '" + recordPath() + "' " + args;
    ASSERT_TRUE(svc.CreateSession(id, files.str(), "", "", true, cmd).has_value());
  }
};

TEST_F(TrustSessionTest, RecordedScreenWholeOrSplitIsAnsweredWithDownThenReturn) {
  const std::string screen = recordedScreen();
  const size_t glyph = screen.find("\u276F");
  const size_t trust = screen.find("trust\x1b[17Gthis");
  const size_t yesSeq = screen.find(kYesLineStart);
  ASSERT_NE(glyph, std::string::npos);
  ASSERT_NE(trust, std::string::npos);
  struct Case {
    const char* name;
    std::string split;
  };
  const Case cases[] = {
      {"in one piece", ""},
      // Inside the highlight glyph, inside an escape sequence, inside a word of the yes line.
      {"split at awkward places",
       std::to_string(glyph + 1) + "," + std::to_string(yesSeq + 2) + "," + std::to_string(trust + 3)},
      {"split before the last letter", std::to_string(screen.find("folder\r", yesSeq) + 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(recordPath());
    TerminalService svc(sink);
    const std::string id = std::string("trust-") + std::to_string(&c - cases);
    start(svc, id, screen, c.split.empty() ? "" : "--split " + c.split);
    ASSERT_TRUE(sink.waitForOutput(id, "\ntrusted")) << sink.output(id);
    EXPECT_EQ(received(), "\x1b[B\r");
    EXPECT_EQ(sink.output(id).find("isn't trusted"), std::string::npos);
    svc.CloseSession(id);
    ASSERT_TRUE(sink.waitForExit(id));
  }
}

TEST_F(TrustSessionTest, HighlightOnYesIsConfirmedWithReturnAlone) {
  TerminalService svc(sink);
  start(svc, "yes", screenWithYesHighlighted(), "--highlight yes");
  ASSERT_TRUE(sink.waitForOutput("yes", "\ntrusted")) << sink.output("yes");
  EXPECT_EQ(received(), "\r");
}

TEST_F(TrustSessionTest, OlderPhrasingInTwoReadsIsAnsweredWithReturn) {
  TerminalService svc(sink);
  const size_t cut = kOlderScreen.find("trust") + 2;
  start(svc, "older", kOlderScreen, "--highlight yes --split " + std::to_string(cut));
  ASSERT_TRUE(sink.waitForOutput("older", "\ntrusted")) << sink.output("older");
  EXPECT_EQ(received(), "\r");
}

TEST_F(TrustSessionTest, QuestionShownASecondTimeIsNotAnsweredAgain) {
  TerminalService svc(sink);
  start(svc, "again", recordedScreen(), "--again");
  ASSERT_TRUE(sink.waitForOutput("again", "no second answer")) << sink.output("again");
  EXPECT_EQ(received(), "\x1b[B\r");
}

}  // namespace
}  // namespace quillet::terminal
