// The Codex app-server session against a scripted stand-in server: a small shell program that
// answers the handshake, plays what a test gives it for a turn, and logs every line it receives.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../support/FakeTool.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "app/ForwardingEventSink.h"
#include "codex/CodexSession.h"
#include "codex/CodexText.h"
#include "platform/ProcessEnvironment.h"
#include "platform/FileSystem.h"

namespace quillet::codex {
namespace {

using nlohmann::json;
using quillet::testing::eventually;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// The stand-in: every received line goes to the log; "initialize" and "thread/start" are
// answered; "turn/start" and "turn/interrupt" run the test's snippets, where `$id` is the
// request's id and `answer` reads (and logs) our next line. `atEnd` runs when its input ends.
struct Script {
  std::string onTurn;
  std::string onInterrupt;
  std::string onInitialize;
  std::string atEnd;
};

std::string fakeServer(const std::filesystem::path& dir, const std::string& log, const Script& script) {
  const std::string body =
      "LOG='" + log + "'\n"
      "answer() { IFS= read -r a; printf '%s\\n' \"$a\" >> \"$LOG\"; }\n"
      "while IFS= read -r line; do\n"
      "  printf '%s\\n' \"$line\" >> \"$LOG\"\n"
      "  method=$(printf '%s' \"$line\" | jq -r '.method // empty')\n"
      "  id=$(printf '%s' \"$line\" | jq -c '.id // empty')\n"
      "  case \"$method\" in\n"
      "    initialize)\n" + script.onInitialize + "\n"
      "      printf '{\"id\":%s,\"result\":{\"userAgent\":\"fake\"}}\\n' \"$id\" ;;\n"
      "    thread/start) printf '{\"id\":%s,\"result\":{\"thread\":{\"id\":\"th-1\"}}}\\n' \"$id\" ;;\n"
      "    turn/start)\n" + script.onTurn + "\n ;;\n"
      "    turn/interrupt)\n" + script.onInterrupt + "\n ;;\n"
      "  esac\n"
      "done\n" + script.atEnd + "\n";
  return quillet::testing::writeFakeTool(dir / "codex", body);
}

// Prints one JSON line from the server (single quotes must not appear in `json`).
std::string say(const std::string& line) { return "printf '%s\\n' '" + line + "'\n"; }

std::vector<json> loggedLines(const std::string& log) {
  std::vector<json> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line, nullptr, false));
  return out;
}

class CodexSessionTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir dir;
  std::string log = dir.str() + "/received.log";
  RecordingEventSink events;
  std::vector<std::string> logged;
  std::mutex loggedMu;

  std::shared_ptr<CodexSession> start(const std::string& program, const std::string& workspace = "",
                                      bool workspaceOnly = true,
                                      std::shared_ptr<const platform::LandlockRuleset> boundary = nullptr) {
    CodexSessionOptions options;
    options.id = "cx";
    options.command.argv = {program};
    options.command.boundary = std::move(boundary);
    options.command.workDir = dir.str();
    options.workspace = workspace.empty() ? dir.str() : workspace;
    options.workspaceOnly = workspaceOnly;
    auto session = CodexSession::start(
        options, events,
        [this](const std::string& line) {
          std::lock_guard lock(loggedMu);
          logged.push_back(line);
        },
        nullptr);
    EXPECT_TRUE(session) << (session ? "" : session.error().message);
    return session ? *session : nullptr;
  }
};

TEST_F(CodexSessionTest, HandshakeTurnAndTerminalText) {
  const std::string turn =
      "printf '{\"id\":%s,\"result\":{\"turn\":{\"id\":\"tu-1\"}}}\\n' \"$id\"\n" +
      say(R"({"method":"item/started","params":{"item":{"type":"commandExecution","id":"c1","command":"/bin/bash -lc \"ls -la\""}}})") +
      say(R"({"method":"item/commandExecution/outputDelta","params":{"delta":"a\nb\r\n"}})") +
      say("this is not json") + say("[1,2]") +
      say(R"({"id":99,"result":{"stray":true}})") +
      say(R"({"method":"item/agentMessage/delta","params":{"delta":"hello\nworld"}})") +
      say(R"({"method":"some/other","params":{"delta":"ignored"}})") +
      say(R"({"method":"turn/completed","params":{"turn":{"id":"tu-1","status":"completed"}}})");
  auto session = start(fakeServer(dir.path(), log, Script{turn, "", "", ""}));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->openThread());
  EXPECT_EQ(session->threadId(), "th-1");
  ASSERT_TRUE(session->sendMessage("please list"));
  ASSERT_TRUE(events.waitForOutput("cx", "world\r\n"));
  EXPECT_EQ(events.output("cx"), "\r\n$ ls -la\r\na\r\nb\r\nhello\r\nworld\r\n");

  const auto lines = loggedLines(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], json::parse(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"quillet","version":"1.0.0"}}})"));
  EXPECT_EQ(lines[1], json::parse(R"({"method":"initialized"})"));
  EXPECT_EQ(lines[2], (json{{"id", 2}, {"method", "thread/start"},
                            {"params", {{"cwd", dir.str()}, {"approvalPolicy", "untrusted"},
                                        {"sandbox", "workspace-write"}, {"ephemeral", true}}}}));
  EXPECT_EQ(lines[3], (json{{"id", 3}, {"method", "turn/start"},
                            {"params", {{"threadId", "th-1"},
                                        {"input", json::array({{{"type", "text"}, {"text", "please list"}}})}}}}));

  session->stop();
  EXPECT_TRUE(events.waitForExit("cx"));
  session->join();
}

TEST_F(CodexSessionTest, ApprovalsFollowThePolicyAndEchoTheirIds) {
  const std::string turn =
      "printf '{\"id\":%s,\"result\":{\"turn\":{\"id\":\"tu-1\"}}}\\n' \"$id\"\n" +
      say(R"({"method":"item/commandExecution/requestApproval","id":0,"params":{"command":"/bin/bash -lc \"rm -rf build\"","cwd":"/w"}})") + "answer\n" +
      say(R"({"method":"item/commandExecution/requestApproval","id":"req-7","params":{"command":"/bin/zsh -lc \"rm -rf /etc/foo\"","cwd":"/w"}})") + "answer\n" +
      say(R"({"method":"execCommandApproval","id":5,"params":{"command":["bash","-lc","rm -rf /usr/bin/x"],"cwd":"/w"}})") + "answer\n" +
      say(R"({"method":"execCommandApproval","id":6,"params":{"command":["ls","-la"],"cwd":"/w"}})") + "answer\n" +
      say(R"({"method":"item/tool/requestUserInput","id":7,"params":{}})") + "answer\n" +
      say(R"({"method":"item/commandExecution/requestApproval","id":8,"params":{"cwd":"/w"}})") + "answer\n" +
      say(R"({"method":"item/started","params":{"item":{"type":"fileChange","id":"p1","changes":[{"path":"OUT_PATH"}]}}})") +
      say(R"({"method":"item/fileChange/requestApproval","id":9,"params":{"itemId":"p1"}})") + "answer\n" +
      say(R"({"method":"item/started","params":{"item":{"type":"fileChange","id":"p2","changes":[{"path":"IN_PATH"},{"path":"ws/sub/rel.txt"}]}}})") +
      say(R"({"method":"item/fileChange/requestApproval","id":10,"params":{"itemId":"p2"}})") + "answer\n" +
      say(R"({"method":"item/fileChange/requestApproval","id":11,"params":{"itemId":"never-started"}})") + "answer\n" +
      say(R"({"method":"applyPatchApproval","id":12,"params":{"fileChanges":{"/etc/passwd":{}}}})") + "answer\n" +
      say(R"({"method":"turn/completed","params":{"turn":{"id":"tu-1","status":"completed"}}})");
  std::string script = turn;
  const std::string outside = home.str() + "/elsewhere/new.txt";
  const std::string inside = dir.str() + "/ws/new.txt";
  script.replace(script.find("OUT_PATH"), 8, outside);
  script.replace(script.find("IN_PATH"), 7, inside);

  auto session = start(fakeServer(dir.path(), log, Script{script, "", "", ""}), dir.str() + "/ws");
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->openThread());
  ASSERT_TRUE(session->sendMessage("go"));
  ASSERT_TRUE(eventually([&] { return loggedLines(log).size() >= 14; })) << platform::readFile(log).value_or("");

  const auto lines = loggedLines(log);
  const json expected[] = {
      json::parse(R"({"id":0,"result":{"decision":"accept"}})"),
      json::parse(R"({"id":"req-7","result":{"decision":"decline"}})"),
      json::parse(R"({"id":5,"result":{"decision":"denied"}})"),
      json::parse(R"({"id":6,"result":{"decision":"approved"}})"),
      json::parse(R"({"id":7,"error":{"code":-32601,"message":"unsupported request: item/tool/requestUserInput"}})"),
      json::parse(R"({"id":8,"result":{"decision":"decline"}})"),
      json::parse(R"({"id":9,"result":{"decision":"decline"}})"),
      json::parse(R"({"id":10,"result":{"decision":"accept"}})"),
      json::parse(R"({"id":11,"result":{"decision":"decline"}})"),
      json::parse(R"({"id":12,"result":{"decision":"denied"}})"),
  };
  ASSERT_EQ(lines.size(), 4u + std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(lines[4 + i], expected[i]) << i;

  ASSERT_TRUE(events.waitForOutput("cx", "/etc/passwd"));
  const std::string out = events.output("cx");
  EXPECT_NE(out.find("\r\nquillet: can't delete '/etc/foo' — system file\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nquillet: can't delete '/usr/bin/x' — system file\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("quillet: can't modify '" + outside + "' — it's outside your workspace"), std::string::npos) << out;
  EXPECT_NE(out.find("quillet: can't modify '/etc/passwd' — it's a system file"), std::string::npos) << out;
  EXPECT_EQ(out.find("build"), std::string::npos) << "an allowed command is not reported: " << out;

  std::lock_guard lock(loggedMu);
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "codex guardrail: DECLINE \"rm -rf /etc/foo\" (can't delete '/etc/foo' — system file)"),
            logged.end());
}

TEST_F(CodexSessionTest, TheBoundaryOffStillGuardsSystemFilesAndAsksForFullAccess) {
  const std::string turn =
      "printf '{\"id\":%s,\"result\":{}}\\n' \"$id\"\n" +
      say(R"({"method":"item/started","params":{"item":{"type":"fileChange","id":"p1","changes":[{"path":"/var/tmp/elsewhere.txt"}]}}})") +
      say(R"({"method":"item/fileChange/requestApproval","id":1,"params":{"itemId":"p1"}})") + "answer\n" +
      say(R"({"method":"item/started","params":{"item":{"type":"fileChange","id":"p2","changes":[{"path":"/usr/share/x"}]}}})") +
      say(R"({"method":"item/fileChange/requestApproval","id":2,"params":{"itemId":"p2"}})") + "answer\n";
  auto session = start(fakeServer(dir.path(), log, Script{turn, "", "", ""}), "", false);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->openThread());
  ASSERT_TRUE(session->sendMessage("go"));
  ASSERT_TRUE(eventually([&] { return loggedLines(log).size() >= 6; }));
  const auto lines = loggedLines(log);
  EXPECT_EQ(lines[2]["params"]["sandbox"], "danger-full-access");
  EXPECT_EQ(lines[4], json::parse(R"({"id":1,"result":{"decision":"accept"}})"));
  EXPECT_EQ(lines[5], json::parse(R"({"id":2,"result":{"decision":"decline"}})"));
}

TEST_F(CodexSessionTest, UnderTheKernelBoundaryTheServerIsNotAskedForASandboxItCannotBuild) {
  if (auto abi = platform::landlockAbi(); !abi) GTEST_SKIP() << abi.error().message;
  auto boundary = platform::LandlockRuleset::build({dir.str(), "/dev/null"});
  ASSERT_TRUE(boundary) << boundary.error().message;
  auto session = start(fakeServer(dir.path(), log, Script{"", "", "", ""}), "", true,
                       std::make_shared<const platform::LandlockRuleset>(std::move(*boundary)));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->openThread());
  const auto lines = loggedLines(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2]["params"]["sandbox"], "danger-full-access");
}

TEST_F(CodexSessionTest, ServerExitFailsTheWaitingCallAndEndsTheSession) {
  auto session = start(fakeServer(dir.path(), log, Script{"exit 0", "", "", ""}));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->openThread());
  auto sent = session->sendMessage("hello");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, "turn/start: codex server exited");
  EXPECT_TRUE(events.waitForExit("cx"));
  EXPECT_EQ(events.count("pty:exit:cx"), 1u);
  EXPECT_EQ(session->sendRequest("turn/start", json::object()).error().message, "turn/start: codex server exited");
  session->join();
}

TEST_F(CodexSessionTest, ErrorsWarningsAndTurnEndingsGetOneLineEach) {
  const std::string turn =
      "printf '{\"id\":%s,\"result\":{\"turn\":{\"id\":\"tu-1\"}}}\\n' \"$id\"\n" +
      say(R"({"method":"error","params":{"error":{"message":"Reconnecting... 2/5"},"willRetry":true}})") +
      say(R"({"method":"warning","params":{"message":"low on context"}})") +
      say(R"({"method":"error","params":{"error":{"message":"invalid model for this key"},"willRetry":false}})") +
      say(R"({"method":"turn/completed","params":{"turn":{"id":"tu-1","status":"failed","error":{"message":"invalid model for this key"}}}})");
  const std::string interrupt =
      "printf '{\"id\":%s,\"result\":{}}\\n' \"$id\"\n" +
      say(R"({"method":"turn/completed","params":{"turn":{"id":"tu-2","status":"interrupted"}}})");
  // The second turn hangs until interrupted.
  std::string script = "if [ -e '" + dir.str() + "/second' ]; then printf '{\"id\":%s,\"result\":{\"turn\":{\"id\":\"tu-2\"}}}\\n' \"$id\"; else touch '" +
                       dir.str() + "/second'\n" + turn + "fi";
  auto session = start(fakeServer(dir.path(), log, Script{script, interrupt, "", ""}));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->openThread());
  EXPECT_EQ(session->interrupt().error().message, "no turn in progress");
  ASSERT_TRUE(session->sendMessage("first"));
  ASSERT_TRUE(events.waitForOutput("cx", "the turn failed"));
  EXPECT_EQ(events.output("cx"),
            "\r\ncodex warning: low on context\r\n"
            "\r\ncodex error: invalid model for this key\r\n"
            "\r\ncodex: the turn failed: invalid model for this key\r\n");

  ASSERT_TRUE(session->sendMessage("second"));
  ASSERT_TRUE(session->interrupt());
  ASSERT_TRUE(events.waitForOutput("cx", "interrupted"));
  const auto lines = loggedLines(log);
  EXPECT_EQ(lines.back(), (json{{"id", 5}, {"method", "turn/interrupt"},
                               {"params", {{"threadId", "th-1"}, {"turnId", "tu-2"}}}}));
}

TEST(CodexTerminalText, LoneLineFeedsBecomeCarriageReturnLineFeeds) {
  EXPECT_EQ(toTerminalLines("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
  EXPECT_EQ(toTerminalLines("\n"), "\r\n");
  EXPECT_EQ(turnEndText("completed", ""), "\r\n");
  EXPECT_EQ(problemLine("warning", ""), "");
}

// ---- the application's table of sessions ----

class AppCodexTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  std::string log = bin.str() + "/received.log";
  std::string path = bin.str() + ":" + platform::getEnv("PATH");
  ScopedEnv pathEnv{"PATH", path.c_str()};
  std::vector<std::string> lines;
  std::mutex linesMu;
  std::unique_ptr<App> app = [this] {
    AppOptions options;
    options.logLine = [this](const std::string& line) {
      std::lock_guard lock(linesMu);
      lines.push_back(line);
    };
    return std::make_unique<App>(options);
  }();
  RecordingEventSink events;

  void SetUp() override { static_cast<ForwardingEventSink&>(app->events()).setTarget(&events); }
  void TearDown() override { app.reset(); }

  void writeServer(const Script& script) { fakeServer(bin.path(), log, script); }
  // Running, not merely waiting to be reaped.
  static bool alive(pid_t pid) {
    auto stat = platform::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    const size_t paren = stat->rfind(')');
    return paren != std::string::npos && paren + 2 < stat->size() && (*stat)[paren + 2] != 'Z';
  }
};

TEST_F(AppCodexTest, RefusesATakenIdAndFindsNothingAfterTheServerLeft) {
  // The server exits at the first turn; its start drowns standard error first, which must be
  // drained for the handshake to get through.
  writeServer(Script{"exit 0", "", "head -c 1000000 /dev/zero >&2", ""});
  ASSERT_TRUE(app->CreateCodexSession("a", bin.str()));
  auto again = app->CreateCodexSession("a", bin.str());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "codex session already exists: a");

  EXPECT_EQ(app->SendCodexMessage("a", "hi").error().message, "turn/start: codex server exited");
  ASSERT_TRUE(events.waitForExit("a"));
  EXPECT_EQ(app->SendCodexMessage("a", "hi").error().message, "codex session not found: a");
  EXPECT_EQ(app->InterruptCodex("a").error().message, "codex session not found: a");
  // The id is free again.
  ASSERT_TRUE(app->CreateCodexSession("a", bin.str()));
  app->CloseCodexSession("a");
  app->CloseCodexSession("never-existed");

  std::lock_guard lock(linesMu);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("codex session: started id=a thread=th-1 pid=")) << lines.front();
}

TEST_F(AppCodexTest, TheIdOfATerminalTabIsTaken) {
  ScopedEnv shell{"SHELL", "/bin/sh"};
  writeServer({});
  ASSERT_TRUE(app->CreateSession("tab", bin.str()));
  EXPECT_EQ(app->CreateCodexSession("tab", bin.str()).error().message, "codex session already exists: tab");
  ASSERT_TRUE(app->CloseSession("tab"));
}

TEST_F(AppCodexTest, CloseEndsTheServerAndWhatItStarted) {
  // A server that ignores the end of its input and leaves a child of its own running.
  const std::string pidFile = bin.str() + "/child.pid";
  writeServer(Script{"", "", "trap '' TERM; sleep 1000 & echo $! > '" + pidFile + "'",
                      "while :; do sleep 1; done"});

  ASSERT_TRUE(app->CreateCodexSession("c", bin.str()));
  const pid_t child = std::stoi(platform::readFile(pidFile).value());
  ASSERT_TRUE(alive(child));
  // CloseSession ends the Codex session of the same id.
  ASSERT_TRUE(app->CloseSession("c"));
  EXPECT_TRUE(eventually([&] { return !alive(child); }));
  EXPECT_TRUE(events.waitForExit("c"));
  EXPECT_EQ(app->SendCodexMessage("c", "x").error().message, "codex session not found: c");
}

TEST_F(AppCodexTest, ShutdownStopsEverySession) {
  writeServer({});
  ASSERT_TRUE(app->CreateCodexSession("s1", bin.str()));
  ASSERT_TRUE(app->CreateCodexSession("s2", bin.str()));
  app->shutdown();
  EXPECT_EQ(events.count("pty:exit:s1"), 1u);
  EXPECT_EQ(events.count("pty:exit:s2"), 1u);
  EXPECT_EQ(app->SendCodexMessage("s1", "x").error().message, "codex session not found: s1");
}

TEST_F(AppCodexTest, MissingCliIsNamed) {
  ScopedEnv emptyPath{"PATH", bin.str().c_str()};
  EXPECT_EQ(app->CreateCodexSession("m", "").error().message,
            "codex not found: exec: \"codex\": executable file not found in $PATH");
}

}  // namespace
}  // namespace quillet::codex
