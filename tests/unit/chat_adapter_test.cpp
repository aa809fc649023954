// The Claude CLI adapter against a small stand-in CLI that speaks stream-json: what it is
// started with, what it is sent, how its output and failures become events, and how it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "../support/Eventually.h"
#include "../support/FakeClaude.h"
#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "chat/ClaudeAdapter.h"
#include "chat/EventQueue.h"
#include "platform/FileSystem.h"

namespace quillet::chat {
namespace {

using quillet::testing::eventually;
using quillet::testing::readLines;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// Runs ClaudeCLI against a fake executable placed first on PATH and checks what it did through two
// records: the files the fake leaves in its folder (args, stdin, env, cwd) and the events the
// adapter gives back. start() launches the adapter and a pump thread that moves events from
// nextEvent() into a list guarded by mu, which tests poll with count() and waitFor(). Once the
// stream ends the pump sets drained, and a test that checks the last event waits for that first.
// The two queue tests at the end use EventQueue alone, with small capacities that force its
// overflow rules.
class ClaudeAdapterTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  // Members are initialised in declaration order, so the fake is written before path and pathEnv
  // make its folder the first place searched.
  std::string dir = quillet::testing::writeFakeClaude(bin.path());
  std::string path = dir + ":/usr/bin:/bin";
  ScopedEnv pathEnv{"PATH", path.c_str()};

  std::unique_ptr<ClaudeCLI> adapter;
  std::vector<RuntimeEvent> events;
  std::mutex mu;
  std::jthread pump;
  // Declared after pump and so destroyed before it, though the pump thread writes it; the join in
  // the destructor body is what keeps that order harmless.
  std::atomic<bool> drained{false};

  void start(AdapterConfig config = {}, ClaudeAdapterOptions options = {}) {
    // Overwrites whatever home the caller gave, which is why tests that set only stopGrace pass an
    // empty one.
    options.home = home.str();
    adapter = std::make_unique<ClaudeCLI>(options);
    ASSERT_TRUE(adapter->start(config).has_value());
    pump = std::jthread([this] {
      while (auto ev = adapter->nextEvent()) {
        std::lock_guard lock(mu);
        events.push_back(*ev);
      }
      // Set after the last push, so a test that sees it true can take a snapshot that will not
      // grow.
      drained = true;
    });
  }
  ~ClaudeAdapterTest() override {
    // Stopping comes before joining because it ends the event stream and lets the pump's loop
    // finish; joining first would wait on a CLI that is still running. Tests that stopped the
    // adapter themselves rely on a second stop() being harmless.
    if (adapter) (void)adapter->stop();
    if (pump.joinable()) pump.join();
  }
  std::vector<RuntimeEvent> snapshot() {
    // Copies the list under the lock, so assertions can walk it while the pump is still appending.
    std::lock_guard lock(mu);
    return events;
  }
  size_t count(std::string_view type, std::string_view text = {}) {
    size_t n = 0;
    // An empty text matches every event of the type, so this cannot count events whose text is
    // empty; tests read the event itself for that.
    for (const auto& e : snapshot()) n += e.type == type && (text.empty() || e.text == text);
    return n;
  }
  bool waitFor(std::string_view type, std::string_view text = {}, size_t n = 1) {
    // Asks for at least n since the start of the test, so events that came before the call count
    // too; waiting for a second one of a kind needs n = 2.
    return eventually([&] { return count(type, text) >= n; });
  }
};

TEST_F(ClaudeAdapterTest, StartsTheCliWithStreamJsonArgumentsAndTalksInJsonLines) {
  start({.workDir = bin.str(), .permissionMode = "default", .model = "", .env = {{"QUILLET_WORKSPACE", "/ws"}}});
  ASSERT_TRUE(waitFor("session.started"));
  // A text that looks like an option would show up in the args file if it were ever put on the
  // command line.
  ASSERT_TRUE(adapter->sendMessage("--help me").has_value());
  ASSERT_TRUE(waitFor("turn.completed"));

  // The empty model adds no --model pair, and the closing empty string is the blank line that ends
  // one start's arguments in the file.
  EXPECT_EQ(readLines(dir + "/args"),
            (std::vector<std::string>{"-p", "--output-format", "stream-json", "--input-format", "stream-json",
                                      "--include-partial-messages", "--replay-user-messages", "--verbose",
                                      "--permission-mode", "default", "--permission-prompt-tool", "stdio", ""}));
  // The message travels only as JSON on standard input, never as an argument.
  EXPECT_EQ(readLines(dir + "/stdin"),
            (std::vector<std::string>{R"({"message":{"content":"--help me","role":"user"},"type":"user"})"}));
  EXPECT_EQ(count("content.delta", "echo: --help me"), 1u);
  EXPECT_EQ(count("message.completed"), 1u);
  auto text = platform::readFile(dir + "/env");
  ASSERT_TRUE(text.has_value());
  // QUILLET_WORKSPACE was in the env list given to start(); QUILLET_SESSION was not, and is
  // expected all the same.
  EXPECT_NE(text->find("QUILLET_SESSION=1"), std::string::npos);
  EXPECT_NE(text->find("QUILLET_WORKSPACE=/ws"), std::string::npos);
  EXPECT_EQ(readLines(dir + "/cwd"), std::vector<std::string>{bin.str()});
}

TEST_F(ClaudeAdapterTest, PermissionModesGiveTheirArguments) {
  struct Case {
    const char* mode;
    // What follows the eight fixed arguments: an empty mode counts as default, bypassPermissions
    // replaces both permission options with one flag, and plan adds nothing.
    std::vector<std::string> tail;
  } cases[] = {
      {"", {"--permission-mode", "default", "--permission-prompt-tool", "stdio"}},
      {"acceptEdits", {"--permission-mode", "acceptEdits", "--permission-prompt-tool", "stdio"}},
      {"bypassPermissions", {"--dangerously-skip-permissions"}},
      {"plan", {}},
  };
  for (const auto& c : cases) {
    // The first two cases both give 15 lines (8 fixed, 4 for the mode, 3 for the model and the
    // blank), so a file left from the first would satisfy the second's wait at once.
    std::filesystem::remove(dir + "/args");
    ClaudeCLI a({.home = home.str()});
    ASSERT_TRUE(a.start({.workDir = "", .permissionMode = c.mode, .model = "opus", .env = {}}).has_value());
    std::vector<std::string> want{"-p", "--output-format", "stream-json", "--input-format", "stream-json",
                                  "--include-partial-messages", "--replay-user-messages", "--verbose"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    want.insert(want.end(), {"--model", "opus", ""});
    // The child writes the file on its own time after start() has returned, so the full line count
    // is awaited before the contents are compared.
    ASSERT_TRUE(eventually([&] { return readLines(dir + "/args").size() == want.size(); })) << c.mode;
    EXPECT_EQ(readLines(dir + "/args"), want) << c.mode;
    EXPECT_TRUE(a.stop().has_value());
  }
}

TEST_F(ClaudeAdapterTest, TheThirtyThirdWaitingMessageIsRefused) {
  // Set before start(), because the child gets its environment when it is launched.
  ScopedEnv noRead("FAKE_CLAUDE_NO_READ", "1");
  start();
  // Big messages fill the input socket at once, so the writer holds one and the rest wait.
  const std::string big(512 * 1024, 'x');
  int accepted = 0;
  Status last = ok();
  // Stops at the first refusal. 40 tries are more than the 33 that can be accepted, so a queue
  // without a limit leaves last successful and fails the assertion below.
  for (int i = 0; i < 40 && last; ++i) {
    last = adapter->sendMessage(big);
    if (last) ++accepted;
  }
  ASSERT_FALSE(last.has_value());
  EXPECT_EQ(last.error().message, "prompt queue full");
  EXPECT_GE(accepted, 32);  // 32 waiting, plus the one the writer may already hold
  EXPECT_LE(accepted, 33);
}

TEST_F(ClaudeAdapterTest, ABrokenInputIsOneErrorAndLaterSendsFail) {
  ScopedEnv closeIn("FAKE_CLAUDE_CLOSE_STDIN", "1");
  start();
  ASSERT_TRUE(waitFor("session.started"));
  // The break is noticed only when something is written after the fake has closed its end, and one
  // message might go out before that, so sending is repeated until the error appears.
  ASSERT_TRUE(eventually([&] {
    (void)adapter->sendMessage("hello");
    return count("error") > 0;
  }));
  auto evs = snapshot();
  auto err = std::find_if(evs.begin(), evs.end(), [](const auto& e) { return e.type == "error"; });
  EXPECT_EQ(err->text, "stdin write: Broken pipe");
  // Refusal may begin slightly after the error event is seen, so it is awaited before its message
  // is checked.
  ASSERT_TRUE(eventually([&] { return !adapter->sendMessage("again").has_value(); }));
  EXPECT_EQ(adapter->sendMessage("again").error().message, "claude is not running");
  // Counted again after the refused sends: those report through their return value and add no
  // further error events.
  EXPECT_EQ(count("error"), 1u);
}

TEST_F(ClaudeAdapterTest, StandardErrorLinesAreErrorsAndSessionExitedComesLast) {
  start();
  ASSERT_TRUE(adapter->sendMessage("warn").has_value());
  ASSERT_TRUE(waitFor("turn.completed"));
  ASSERT_TRUE(adapter->sendMessage("crash").has_value());
  // Waits for the end of the stream and not just for session.exited, since only then is it certain
  // that nothing follows it.
  ASSERT_TRUE(eventually([&] { return drained.load(); }));
  auto evs = snapshot();
  EXPECT_EQ(count("error"), 1u);
  EXPECT_EQ(count("error", "warning: low disk space"), 1u);
  ASSERT_FALSE(evs.empty());
  EXPECT_EQ(evs.back().type, "session.exited");
  EXPECT_EQ(evs.back().text, "exit status 3");
  EXPECT_EQ(count("session.exited"), 1u);
  EXPECT_EQ(adapter->sendMessage("after").error().message, "claude is not running");
  // Interrupting an ended session succeeds, while sending to it fails.
  EXPECT_TRUE(adapter->interrupt().has_value());
}

TEST_F(ClaudeAdapterTest, AnOverLongLineIsOneErrorAndReadingGoesOn) {
  start();
  ASSERT_TRUE(adapter->sendMessage("long").has_value());
  ASSERT_TRUE(waitFor("turn.completed"));
  EXPECT_EQ(count("error"), 1u);
  EXPECT_EQ(count("error", "output line too long (over 1 MiB); skipped"), 1u);
  // The skipped line costs one error and nothing else: the turn still completes and its echo
  // arrives once.
  EXPECT_EQ(count("content.delta", "echo: long"), 1u);
}

TEST_F(ClaudeAdapterTest, StopTwiceEndsTheSessionOnceWithACleanExit) {
  start();
  ASSERT_TRUE(waitFor("session.started"));
  EXPECT_TRUE(adapter->stop().has_value());
  // The repeat must succeed without adding a second session.exited.
  EXPECT_TRUE(adapter->stop().has_value());
  ASSERT_TRUE(eventually([&] { return drained.load(); }));
  EXPECT_EQ(count("session.exited"), 1u);
  EXPECT_EQ(snapshot().back().text, "");  // closing the input ended it; nothing was killed
}

TEST_F(ClaudeAdapterTest, StopKillsACliThatIgnoresTheEndOfItsInput) {
  ScopedEnv keep("FAKE_CLAUDE_KEEP", "1");
  // The fake stays alive after its input closes, so stop() has to use up the whole grace period; a
  // short one keeps the test quick.
  start({}, {.home = "", .stopGrace = std::chrono::milliseconds(200)});
  ASSERT_TRUE(waitFor("session.started"));
  EXPECT_TRUE(adapter->stop().has_value());
  ASSERT_TRUE(eventually([&] { return drained.load(); }));
  EXPECT_EQ(snapshot().back().type, "session.exited");
  EXPECT_EQ(snapshot().back().text, "signal: killed");
}

TEST_F(ClaudeAdapterTest, NothingTheCliStartedOutlivesStop) {
  ScopedEnv keep("FAKE_CLAUDE_KEEP", "1");
  start({}, {.home = "", .stopGrace = std::chrono::milliseconds(200)});
  // This message makes the fake start a process of its own and write down its pid, which is read
  // once the turn has completed.
  ASSERT_TRUE(adapter->sendMessage("spawn").has_value());
  ASSERT_TRUE(waitFor("turn.completed"));
  auto pidText = platform::readFile(dir + "/grandchild.pid");
  ASSERT_TRUE(pidText.has_value());
  const pid_t grandchild = std::stoi(*pidText);
  // Signal 0 delivers nothing and only checks that the process exists. Without this, a grandchild
  // that had never run would pass for one that was ended.
  ASSERT_EQ(::kill(grandchild, 0), 0);
  EXPECT_TRUE(adapter->stop().has_value());
  ASSERT_TRUE(eventually([&] { return drained.load(); }));
  // Gone, or at most a zombie waiting for init to reap it.
  EXPECT_TRUE(eventually([&] {
    auto stat = platform::readFile("/proc/" + std::to_string(grandchild) + "/stat");
    // The state letter follows the parenthesised name in the stat file, so a zombie shows as Z
    // there; a file that cannot be read means the process is gone.
    return !stat || stat->find(") Z ") != std::string::npos;
  }));
}

TEST_F(ClaudeAdapterTest, ApprovalsAreAnsweredOnTheInputAndStopDeniesWhatWaits) {
  start();
  ASSERT_TRUE(adapter->sendMessage("ask").has_value());
  ASSERT_TRUE(waitFor("approval.requested", "Bash"));
  EXPECT_EQ(adapter->respondToApproval("nope", "allow").error().message, "no pending approval: nope");
  // An unknown decision must leave the request pending, as the allow on the next line still
  // succeeds. An accepted answer uses it up, so the repeat finds nothing.
  EXPECT_EQ(adapter->respondToApproval("perm-1", "maybe").error().message, "unknown decision: maybe");
  ASSERT_TRUE(adapter->respondToApproval("perm-1", "allow").has_value());
  EXPECT_EQ(adapter->respondToApproval("perm-1", "allow").error().message, "no pending approval: perm-1");
  ASSERT_TRUE(eventually([&] { return readLines(dir + "/stdin").size() == 2; }));
  EXPECT_EQ(readLines(dir + "/stdin")[1],
            R"({"type":"control_response","response":{"subtype":"success","request_id":"perm-1","response":{"behavior":"allow","updatedInput":{"command":"touch made.txt"}}}})");

  // Asked again and left waiting: stopping answers no before the input closes.
  ASSERT_TRUE(adapter->sendMessage("ask").has_value());
  // The first request is still in the list, hence the count of 2. Its id is free for reuse because
  // it has been answered.
  ASSERT_TRUE(waitFor("approval.requested", "Bash", 2));
  ASSERT_TRUE(adapter->interrupt().has_value());
  // The lines are now ask, allow, ask and interrupt. The interrupt leaves the question open, so
  // stop() adds the denial as the fifth.
  ASSERT_TRUE(eventually([&] { return readLines(dir + "/stdin").size() == 4; }));
  EXPECT_EQ(readLines(dir + "/stdin")[3], R"({"type":"control_request","request_id":"interrupt-1","request":{"subtype":"interrupt"}})");
  EXPECT_TRUE(adapter->stop().has_value());
  ASSERT_TRUE(eventually([&] { return drained.load(); }));
  auto in = readLines(dir + "/stdin");
  ASSERT_EQ(in.size(), 5u);
  EXPECT_NE(in[4].find(R"("behavior":"deny")"), std::string::npos);
  EXPECT_NE(in[4].find(R"("request_id":"perm-1")"), std::string::npos);
}

TEST_F(ClaudeAdapterTest, AMissingCliIsReported) {
  // Hides the fixture's PATH until the test ends. The adapter here never starts, and stop() must
  // still succeed on it.
  ScopedEnv emptyPath("PATH", "/nonexistent");
  ClaudeCLI a({.home = home.str()});
  auto started = a.start({});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "claude not found on PATH");
  EXPECT_TRUE(a.stop().has_value());
}

std::vector<std::string> drain(EventQueue& q, size_t n) {
  std::vector<std::string> got;
  // Takes no more than n events, so an open queue is not asked for one that was never pushed; a
  // closed, empty queue ends the loop early.
  while (got.size() < n) {
    auto ev = q.pop();
    if (!ev) break;
    got.push_back(ev->type + (ev->text.empty() ? "" : ":" + ev->text));
  }
  return got;
}

TEST(ChatEventQueue, UnderPressurePiecesAreJoinedFirstThenTheOldestDropped) {
  // The full queue goes from tool, a, b, r to tool, ab, r, c and then tool, ab, r, cd. Now r
  // separates the two content pieces, so nothing can be joined: the error pushes out ab and
  // turn.completed pushes out r. tool.started stays although it is the oldest, because only pieces
  // are dropped.
  EventQueue q(4);
  q.push({"tool.started", "Bash", {}});
  q.push({"content.delta", "a", {}});
  q.push({"content.delta", "b", {}});
  q.push({"reasoning.delta", "r", {}});
  q.push({"content.delta", "c", {}});   // full: a and b are joined to make room
  q.push({"content.delta", "d", {}});   // full: joins c at the tail
  q.push({"error", "bad", {}});         // full, nothing to join: the oldest piece goes
  q.push({"turn.completed", "", {}});   // and the next
  EXPECT_EQ(drain(q, 4), (std::vector<std::string>{"tool.started:Bash", "content.delta:cd", "error:bad", "turn.completed"}));
}

TEST(ChatEventQueue, EventsThatMustStayWaitForRoomAndPiecesGiveUp) {
  EventQueue q(2);
  q.push({"error", "bad", {}});
  q.push({"approval.requested", "Bash", {}});
  q.push({"content.delta", "lost", {}});  // nothing can give way for a piece: it is dropped
  // Needs its own thread: the queue is full of events that must stay, so this push returns only
  // after drain() has taken one.
  std::jthread late([&] { q.push({"session.exited", "", {}}); });  // waits for the pump
  EXPECT_EQ(drain(q, 3), (std::vector<std::string>{"error:bad", "approval.requested:Bash", "session.exited"}));
  late.join();
  q.close();
  // Closed and empty, the queue gives no event, which is how a reader knows to stop.
  EXPECT_FALSE(q.pop().has_value());
}

}  // namespace
}  // namespace quillet::chat
