// Typing a message into a program that runs in a terminal session: what a raw-mode reader on
// the other side receives, read by read; what is dropped; when the message is refused; the
// trace. And the parser diagnostic against a stand-in CLI: its log, and that nothing is left
// running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/FakeModelServer.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "platform/FileSystem.h"
#include "terminal/ChatInjection.h"
#include "terminal/ChatParserTest.h"
#include "terminal/TerminalService.h"
#include "terminal/TerminalText.h"

namespace quillet::terminal {
namespace {

namespace fs = std::filesystem;
using quillet::testing::eventually;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

const std::string kRecorder = std::string(QUILLET_TEST_HELPERS_DIR) + "/pty_recorder";

struct Read {
  long micros;
  std::string hex;  // "c3 a9"
};

std::vector<Read> readsIn(const std::string& log) {
  std::vector<Read> reads;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "ready") continue;
    auto space = line.find(' ');
    if (space == std::string::npos) continue;
    reads.push_back({std::stol(line.substr(0, space)), line.substr(space + 1)});
  }
  return reads;
}

bool recorderReady(const std::string& log) {
  auto text = platform::readFile(log);
  return text && text->find("ready\n") != std::string::npos;
}

class ChatInjectionTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir files;
  ScopedEnv shell{"SHELL", "/bin/bash"};
  RecordingEventSink sink;
  TerminalService service{sink};

  // A session whose shell runs the recorder in the foreground; the recorder's log path.
  std::string startRecorder(const std::string& id) {
    const std::string log = files.str() + "/" + id + ".reads";
    auto created = service.CreateSession(id, home.str(), "", "", false, "'" + kRecorder + "' '" + log + "'");
    EXPECT_TRUE(created) << created.error().message;
    EXPECT_TRUE(eventually([&] { return recorderReady(log); }));
    return log;
  }

  // Every byte received so far, as one hex list.
  static std::string allBytes(const std::string& log) {
    std::string out;
    for (const auto& r : readsIn(log)) out += (out.empty() ? "" : " ") + r.hex;
    return out;
  }
};

TEST_F(ChatInjectionTest, EachCharacterArrivesAloneWithAPauseThenReturn) {
  const std::string log = startRecorder("chat-1");
  // A busy machine may let the reader sleep through a pause and take two keys in one read, so
  // the message is typed a few times: every time the bytes are exactly these, no read ever
  // splits a character, and at least once each key arrives alone with the pause between.
  bool sawSeparateReads = false;
  std::string expected;
  for (int attempt = 0; attempt < 5 && !sawSeparateReads; ++attempt) {
    const size_t before = readsIn(log).size();
    ASSERT_TRUE(service.WriteChatMessage("chat-1", "h\xC3\xA9"));
    expected += expected.empty() ? "68 c3 a9 0d" : " 68 c3 a9 0d";
    ASSERT_TRUE(eventually([&] { return allBytes(log) == expected; })) << allBytes(log);
    auto reads = readsIn(log);
    std::vector<Read> mine(reads.begin() + static_cast<long>(before), reads.end());
    for (const auto& r : mine) EXPECT_FALSE(r.hex.starts_with("a9") || r.hex.ends_with("c3")) << r.hex;
    if (mine.size() == 3) {
      sawSeparateReads = true;
      EXPECT_EQ(mine[0].hex, "68");
      EXPECT_EQ(mine[1].hex, "c3 a9");
      EXPECT_EQ(mine[2].hex, "0d");
      // Two pauses of 5 ms lie between the first key and Return; however late the reader
      // woke for the first key, it woke before the second arrived, so at least one pause shows.
      EXPECT_GE(mine[2].micros - mine[0].micros, 5000);
    }
  }
  EXPECT_TRUE(sawSeparateReads);
}

TEST_F(ChatInjectionTest, AnEmptyTextSendsOnlyReturn) {
  const std::string log = startRecorder("chat-2");
  ASSERT_TRUE(service.WriteChatMessage("chat-2", ""));
  ASSERT_TRUE(eventually([&] { return !readsIn(log).empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing else follows
  EXPECT_EQ(allBytes(log), "0d");
}

TEST_F(ChatInjectionTest, ControlCharactersOtherThanTabAreDropped) {
  const std::string log = startRecorder("chat-3");
  // ESC, LF, CR, Ctrl-C, DEL and the C1 control U+009B go; TAB and the text stay.
  ASSERT_TRUE(service.WriteChatMessage("chat-3", "a\x1b\tb\nc\r\x03\x7f\xC2\x9B" "d"));
  ASSERT_TRUE(eventually([&] { return allBytes(log).ends_with("0d"); })) << allBytes(log);
  EXPECT_EQ(allBytes(log), "61 09 62 63 64 0d");
}

TEST_F(ChatInjectionTest, AnIdleShellIsRefusedAndAnUnknownSessionNamed) {
  ASSERT_TRUE(service.CreateSession("idle", home.str(), "", "", false, ""));
  // Wait for the shell to reach its prompt ("$ " or, as root, "# ") and settle there.
  ASSERT_TRUE(eventually([&] {
    const std::string out = sink.output("idle");
    return out.ends_with("$ ") || out.ends_with("# ");
  })) << sink.output("idle");
  ASSERT_TRUE(eventually([&] { return shellIsIdle(*service.GetSession("idle")); }));
  auto refused = service.WriteChatMessage("idle", "echo typed-into-the-shell");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no AI tool is running in session idle");

  auto unknown = service.WriteChatMessage("nope", "hi");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "session not found: nope");
}

TEST_F(ChatInjectionTest, TraceOnlyWhileDebugIsOnPrivateAndNeverThroughALink) {
  const std::string log = startRecorder("chat-4");
  const fs::path trace = fs::path(service.DebugDir()) / "chat-debug.log";
  ASSERT_TRUE(service.WriteChatMessage("chat-4", "x"));
  EXPECT_FALSE(fs::exists(trace));

  service.SetDebug(true);
  ASSERT_TRUE(service.WriteChatMessage("chat-4", "h\xC3\xA9"));
  auto text = platform::readFile(trace.string());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "[WriteChatMessage] id=chat-4 text=\"h\xC3\xA9\"\n"
            "  wrote byte: [104] (\"h\")\n"
            "  wrote byte: [195 169] (\"\xC3\xA9\")\n"
            "  wrote \\r, err=<nil>\n");
  EXPECT_EQ(fs::status(trace).permissions() & fs::perms::all, fs::perms(0600));

  // A link planted under the trace's name is not followed; the message still goes through.
  fs::remove(trace);
  auto target = files.write("planted", "untouched\n");
  fs::create_symlink(target, trace);
  ASSERT_TRUE(service.WriteChatMessage("chat-4", "y"));
  EXPECT_EQ(platform::readFile(target.string()).value_or(""), "untouched\n");
  EXPECT_TRUE(eventually([&] { return allBytes(log) == "78 0d 68 c3 a9 0d 79 0d"; })) << allBytes(log);
}

// The pinned Claude CLI in a tab, talking to a loopback model: a message typed with
// WriteChatMessage reaches the model as the user's turn.
TEST(ChatInjectionRealClaude, ATypedMessageArrivesAtTheModelAsTheUsersTurn) {
  const std::string claude = quillet::testing::peerClaude();
  ASSERT_TRUE(fs::exists(claude)) << "the test peers are installed by scripts/bootstrap";
  TempHome home;
  quillet::testing::FakeModelServer model{home.str() + "/model.log"};
  const std::string key = "sk-ant-loopback-0123456789abcdefghij";
  ScopedEnv baseUrl("ANTHROPIC_BASE_URL", model.url().c_str());
  ScopedEnv apiKey("ANTHROPIC_API_KEY", key.c_str());
  ScopedEnv noUpdater("DISABLE_AUTOUPDATER", "1");
  ScopedEnv quiet("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
  ScopedEnv shell("SHELL", "/bin/bash");
  // A user who has been through the CLI's first-run screens and accepted this key; the folder
  // trust question is left to the session to answer.
  home.write(".claude.json", nlohmann::json{{"hasCompletedOnboarding", true},
                                            {"lastOnboardingVersion", "2.1.347"},
                                            {"theme", "dark"},
                                            {"customApiKeyResponses",
                                             {{"approved", {key.substr(key.size() - 20)}}, {"rejected", nlohmann::json::array()}}}}
                                 .dump());
  const std::string work = home.str() + "/work";
  fs::create_directories(work);

  RecordingEventSink sink;
  TerminalService service(sink);
  ASSERT_TRUE(service.CreateSession("ai", work, "", "", false, "'" + claude + "'"));
  ASSERT_TRUE(service.ResizeSession("ai", 40, 120));
  // The input box is drawn with its mode line under it.
  ASSERT_TRUE(eventually([&] {
    return squeezedScreenText(sink.output("ai")).find("shift+tab") != std::string::npos;
  }, std::chrono::seconds(90))) << squeezedScreenText(sink.output("ai"));

  const std::string message = "h\xC3\xA9llo from the chat box";
  ASSERT_TRUE(service.WriteChatMessage("ai", message));
  EXPECT_TRUE(eventually([&] {
    auto texts = model.userTexts();
    return std::find(texts.begin(), texts.end(), message) != texts.end();
  }, std::chrono::seconds(90))) << squeezedScreenText(sink.output("ai"));
  service.CloseSession("ai");
  EXPECT_TRUE(sink.waitForExit("ai"));
}

// Whether closing a tab would end a program, with real shells: an idle prompt runs nothing; a
// command typed at it does until it ends; a start-up command does while it runs; an unknown or
// closed session runs nothing.
class RunningProgramTest : public ::testing::TestWithParam<const char*> {
 protected:
  TempHome home;
  ScopedEnv shell{"SHELL", GetParam()};
  RecordingEventSink sink;
  TerminalService service{sink};
};

TEST_P(RunningProgramTest, AForegroundCommandCountsAndAnIdlePromptDoesNot) {
  ASSERT_TRUE(service.CreateSession("tab", home.str(), "", "", false, ""));
  ASSERT_TRUE(eventually([&] { return !sink.output("tab").empty() && !service.SessionRunsProgram("tab"); }))
      << sink.output("tab");
  // The program says when it runs: an interrupt sent while the shell's child has not yet
  // started it can be lost in between.
  ASSERT_TRUE(service.WriteToSession("tab", "sh -c 'echo running; exec sleep 30'\r"));
  ASSERT_TRUE(eventually([&] { return sink.output("tab").find("running\r\n") != std::string::npos; }))
      << sink.output("tab");
  EXPECT_TRUE(service.SessionRunsProgram("tab"));
  // Ctrl+C ends it; the shell has its prompt back.
  ASSERT_TRUE(service.WriteToSession("tab", "\x03"));
  EXPECT_TRUE(eventually([&] { return !service.SessionRunsProgram("tab"); })) << sink.output("tab");

  ASSERT_TRUE(service.CreateSession("ai", home.str(), "", "", false, "sleep 30"));
  EXPECT_TRUE(eventually([&] { return service.SessionRunsProgram("ai"); })) << sink.output("ai");

  EXPECT_FALSE(service.SessionRunsProgram("nope"));
  service.CloseSession("ai");
  EXPECT_TRUE(eventually([&] { return !service.SessionRunsProgram("ai"); }));
}

INSTANTIATE_TEST_SUITE_P(Shells, RunningProgramTest, ::testing::Values("/bin/bash", "/usr/bin/zsh"),
                         [](const auto& info) { return std::string(info.param).ends_with("zsh") ? "zsh" : "bash"; });

TEST(ChatKeystrokes, SplitsIntoCharactersAndReplacesBrokenBytes) {
  EXPECT_EQ(chatKeystrokes("a\xE2\x82\xAC\xF0\x9F\x98\x80"),
            (std::vector<std::string>{"a", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}));
  EXPECT_EQ(chatKeystrokes("\xFFz\xC3"), (std::vector<std::string>{"\xEF\xBF\xBD", "z", "\xEF\xBF\xBD"}));
  EXPECT_TRUE(chatKeystrokes(std::string("\0\x1b\n", 3)).empty());
}

// The parser diagnostic against a stand-in CLI that echoes every line, starts a helper in its
// own process group and one in a session of its own that keeps the terminal open.
class ChatParserTestRun : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  std::string pids = bin.str() + "/pids";
  ScopedEnv pidsEnv{"QUILLET_FAKE_PIDS", pids.c_str()};
  ScopedEnv path{"PATH", (bin.str() + ":/usr/bin:/bin").c_str()};
  ChatParserScript quick{std::chrono::milliseconds(500), std::chrono::milliseconds(300),
                         std::chrono::milliseconds(1000)};

  void writeFakeClaude() {
    auto script = bin.write("claude",
                            "#!/bin/sh\n"
                            "sleep 300 &\n"
                            "echo \"$!\" > \"$QUILLET_FAKE_PIDS\"\n"
                            "setsid sleep 300 &\n"
                            "echo \"$!\" >> \"$QUILLET_FAKE_PIDS\"\n"
                            "echo \"cwd=$(pwd)\"\n"
                            "echo 'fake claude ready'\n"
                            "while IFS= read -r line; do echo \"got: $line\"; done\n"
                            "sleep 300\n");
    fs::permissions(script, fs::perms(0755));
  }

  static bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    auto stat = platform::readFile("/proc/" + std::to_string(pid) + "/stat");
    return !stat || stat->find(") Z ") != std::string::npos;
  }
};

TEST_F(ChatParserTestRun, LogHoldsPromptAndExitAndNothingIsLeftRunning) {
  writeFakeClaude();
  const std::string debugDir = home.str() + "/.config/quillet/pty-debug";
  auto logPath = runChatParserTest(debugDir, "", 1, quick);
  ASSERT_TRUE(logPath) << logPath.error().message;
  EXPECT_EQ(*logPath, debugDir + "/test-session.log");
  auto log = platform::readFile(*logPath);
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("got: what is 2+2? answer in one sentence"), std::string::npos) << *log;
  EXPECT_NE(log->find("got: /exit"), std::string::npos) << *log;
  // A fresh folder, not the home folder, and gone afterwards.
  auto cwd = log->find("cwd=");
  ASSERT_NE(cwd, std::string::npos);
  std::string folder = log->substr(cwd + 4, log->find_first_of("\r\n", cwd) - cwd - 4);
  EXPECT_NE(folder, home.str());
  EXPECT_FALSE(fs::exists(folder)) << folder;

  std::ifstream in(pids);
  pid_t inGroup = 0, ownSession = 0;
  in >> inGroup >> ownSession;
  ASSERT_GT(inGroup, 0);
  ASSERT_GT(ownSession, 0);
  EXPECT_TRUE(eventually([&] { return gone(inGroup); })) << "the CLI's helper outlived the test";
  ::kill(ownSession, SIGKILL);  // escaped the group on purpose; the call still returned
}

TEST_F(ChatParserTestRun, NoClaudeAnywhereFailsBeforeStartingAnything) {
  auto logPath = runChatParserTest(home.str() + "/.config/quillet/pty-debug", "hi", 1, quick);
  ASSERT_FALSE(logPath);
  EXPECT_EQ(logPath.error().message,
            "claude not found on PATH: exec: \"claude\": executable file not found in $PATH");
  EXPECT_FALSE(fs::exists(pids));
  EXPECT_FALSE(fs::exists(home.path() / ".config/quillet/pty-debug"));
}

}  // namespace
}  // namespace quillet::terminal
