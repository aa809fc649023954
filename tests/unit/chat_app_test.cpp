// The page's chat methods on the application, with a stand-in CLI: the permission mode the
// user's protection choices give, the events the page receives, and the session table's rules.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "../support/FileText.h"
#include "../support/FakeClaude.h"
#include "../support/LogLines.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "app/ForwardingEventSink.h"

namespace quillet {
namespace {

using quillet::testing::eventually;
using quillet::testing::readLines;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// Calls the chat methods of a real App and checks them from two sides: the files the fake CLI
// writes (args, env, cwd, starts) and the events recorded by the sink, named chat:event: or
// chat:exit: followed by the session id. Both arrive from outside the test's thread, so tests wait
// for a start or an exit before they compare. The App is declared last, so PATH, the sink and the
// log are ready before it is built and outlive it.
class ChatAppTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  std::string dir = quillet::testing::writeFakeClaude(bin.path());
  std::string path = dir + ":/usr/bin:/bin";
  ScopedEnv pathEnv{"PATH", path.c_str()};
  ScopedEnv mock{"QUILLET_MOCK", nullptr};
  quillet::testing::RecordingEventSink sink;
  quillet::testing::LogLines log;
  std::unique_ptr<App> app = [this] {
    auto a = std::make_unique<App>(AppOptions{log.writer()});
    // The cast is not checked at run time, so events() must really return a ForwardingEventSink.
    // The target is set before any session exists, so no chat event is missed.
    static_cast<ForwardingEventSink&>(a->events()).setTarget(&sink);
    return a;
  }();

  void savePreferences(const nlohmann::json& prefs) {
    nlohmann::json state{{"completed", true}, {"preferences", prefs}};
    // The App is already built when tests call this, so the choices have to take effect at the
    // next CreateChatSession.
    home.write(".config/quillet/setup.json", state.dump(2));
  }
  bool waitForExit(const std::string& id) {
    return sink.waitUntil([&](const auto& evs) {
      // Looks through everything recorded so far, so an exit that came before the call counts, and
      // so would an earlier session's exit under the same id.
      return std::any_of(evs.begin(), evs.end(), [&](const auto& e) { return e.name == "chat:exit:" + id; });
    });
  }
  // The arguments after the fixed stream-json ones and --verbose, of the latest start.
  std::vector<std::string> permissionArgs() {
    auto all = readLines(dir + "/args");
    // A blank line ends each start's arguments. The last one is removed so that the backward
    // search finds the blank before the latest start and not the one after it.
    if (!all.empty() && all.back().empty()) all.pop_back();
    auto lastStart = std::find(all.rbegin(), all.rend(), "");
    // base() of the reverse iterator points just past the blank that was found. With a single
    // start there is none, and base() is then the beginning of the list, so the whole list is
    // taken.
    std::vector<std::string> latest(lastStart.base(), all.end());
    // Skips the eight fixed arguments, or fewer if the list is shorter, so the iterator never
    // passes the end.
    return std::vector<std::string>(latest.begin() + std::min<size_t>(8, latest.size()), latest.end());
  }
};

TEST_F(ChatAppTest, ProtectionChoicesGiveThePermissionMode) {
  // Full bypass needs skipPermissions together with an explicit workspaceOnly of "false". Left
  // out, workspaceOnly counts as "true", so the second and third cases expect the same acceptEdits
  // arguments.
  struct Case {
    nlohmann::json prefs;
    std::vector<std::string> args;
    const char* onlyFlag;
  } cases[] = {
      {{{"skipPermissions", "true"}, {"workspaceOnly", "false"}}, {"--dangerously-skip-permissions"}, "0"},
      {{{"skipPermissions", "true"}},
       {"--permission-mode", "acceptEdits", "--permission-prompt-tool", "stdio"}, "1"},
      {{{"skipPermissions", "true"}, {"workspaceOnly", "true"}},
       {"--permission-mode", "acceptEdits", "--permission-prompt-tool", "stdio"}, "1"},
      {{{"workspaceOnly", "false"}}, {"--permission-mode", "default", "--permission-prompt-tool", "stdio"}, "0"},
      {nlohmann::json::object(), {"--permission-mode", "default", "--permission-prompt-tool", "stdio"}, "1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    savePreferences(c.prefs);
    // A new id for each case, because the sink keeps old events and waitForExit() would accept the
    // exit of the case before.
    const std::string id = "chat-" + std::to_string(++n);
    ASSERT_TRUE(app->CreateChatSession(id, "").has_value()) << c.prefs;
    // The fake adds one line to starts for each launch. args and env are read straight after this
    // wait, so the fake has to write them before that line.
    ASSERT_TRUE(eventually([&] { return readLines(dir + "/starts").size() == static_cast<size_t>(n); }));
    EXPECT_EQ(permissionArgs(), c.args) << c.prefs;
    auto env = readLines(dir + "/env");
    EXPECT_NE(std::find(env.begin(), env.end(), std::string("QUILLET_WORKSPACE_ONLY=") + c.onlyFlag), env.end()) << c.prefs;
    EXPECT_NE(std::find(env.begin(), env.end(), "QUILLET_WORKSPACE=" + home.str() + "/quillet"), env.end());
    EXPECT_TRUE(app->CloseChatSession(id).has_value());
    ASSERT_TRUE(waitForExit(id));
  }
  auto logged = log.lines();
  // The first case again, seen in the log: an empty folder is logged as the resolved workspace,
  // and the mode by its name and not by the flag it becomes.
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "[CreateChatSession] id=chat-1 workDir=\"" + home.str() + "/quillet\" mode=\"bypassPermissions\""),
            logged.end());
}

TEST_F(ChatAppTest, EventsReachThePageAndTheExitComesAfterTheLastOne) {
  ASSERT_TRUE(app->CreateChatSession("c1", "").has_value());
  ASSERT_TRUE(eventually([&] { return !readLines(dir + "/starts").empty(); }));
  EXPECT_EQ(readLines(dir + "/cwd"), std::vector<std::string>{home.str() + "/quillet"});  // no folder: the workspace
  ASSERT_TRUE(app->SendChatMessage("c1", "hello").has_value());
  // Closes without waiting for the reply, so the echo may or may not arrive; only the start, the
  // session's exit and the page's exit are certain, hence at least 3 below.
  ASSERT_TRUE(app->CloseChatSession("c1").has_value());
  ASSERT_TRUE(waitForExit("c1"));
  std::vector<std::string> types;
  // Puts both kinds of event into one list in the order they were recorded, so the exit's place
  // after the last chat event can be checked.
  for (const auto& e : sink.events()) {
    if (e.name == "chat:event:c1") types.push_back(e.arg->at("type").get<std::string>());
    if (e.name == "chat:exit:c1") types.push_back("exit");
  }
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "session.started");
  EXPECT_EQ(types[types.size() - 2], "session.exited");
  EXPECT_EQ(types.back(), "exit");
  EXPECT_EQ(std::count(types.begin(), types.end(), "exit"), 1);
  auto all = sink.events();
  auto first = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.name == "chat:event:c1"; });
  ASSERT_NE(first, all.end());
  // The JSON library sorts object keys by default, so the exact text is stable.
  EXPECT_EQ(first->arg->dump(), R"({"data":{"model":"fake-model","sessionId":"sess-1"},"type":"session.started"})");
}

TEST_F(ChatAppTest, ConcurrentCreatesWithOneIdStartOneCli) {
  std::promise<void> go;
  // A plain future can be waited on by one holder only; the shared one holds both threads until go
  // is set, so that their calls overlap as closely as possible.
  auto ready = go.get_future().share();
  auto create = [&] {
    ready.wait();
    return app->CreateChatSession("same", "");
  };
  auto a = std::async(std::launch::async, create);
  auto b = std::async(std::launch::async, create);
  go.set_value();
  Status ra = a.get(), rb = b.get();
  // Different results mean that exactly one call succeeded, whichever thread it was.
  EXPECT_NE(ra.has_value(), rb.has_value());
  const Status& failed = ra ? rb : ra;
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "chat session already exists: same");
  ASSERT_TRUE(eventually([&] { return !readLines(dir + "/starts").empty(); }));
  EXPECT_EQ(readLines(dir + "/starts").size(), 1u);
  // The losing call must leave the winner's session in the table and running.
  EXPECT_TRUE(app->SendChatMessage("same", "still here").has_value());
}

TEST_F(ChatAppTest, UnknownIdsAndRepeatedClosing) {
  EXPECT_EQ(app->SendChatMessage("x", "hi").error().message, "chat session not found: x");
  EXPECT_EQ(app->RespondToChatApproval("x", "a", "allow").error().message, "chat session not found: x");
  EXPECT_EQ(app->InterruptChat("x").error().message, "chat session not found: x");
  // Closing an id that is unknown or already closed succeeds, unlike the other three calls.
  EXPECT_TRUE(app->CloseChatSession("x").has_value());
  ASSERT_TRUE(app->CreateChatSession("c", "").has_value());
  // The session is found this time, so the error is about the approval and not about the chat.
  EXPECT_EQ(app->RespondToChatApproval("c", "a", "allow").error().message, "no pending approval: a");
  EXPECT_TRUE(app->CloseChatSession("c").has_value());
  EXPECT_TRUE(app->CloseChatSession("c").has_value());
  // The id is refused as soon as closing returns, before the exit event has been waited for.
  EXPECT_EQ(app->SendChatMessage("c", "hi").error().message, "chat session not found: c");
  ASSERT_TRUE(waitForExit("c"));
}

TEST_F(ChatAppTest, AnIdCanBeUsedAgainAfterTheCliExitsByItself) {
  ASSERT_TRUE(app->CreateChatSession("c", "").has_value());
  ASSERT_TRUE(app->SendChatMessage("c", "bye").has_value());
  // The send that follows is not retried, so the session must have left the table before its exit
  // event is published; otherwise the page could react to the exit and find the id still taken.
  ASSERT_TRUE(waitForExit("c"));
  EXPECT_EQ(app->SendChatMessage("c", "hi").error().message, "chat session not found: c");
  ASSERT_TRUE(app->CreateChatSession("c", "").has_value());
  EXPECT_TRUE(app->SendChatMessage("c", "hi").has_value());
  EXPECT_TRUE(eventually([&] { return readLines(dir + "/starts").size() == 2u; }));
}

TEST_F(ChatAppTest, CloseSessionAlsoEndsTheChatOfThatIdAndShutdownEndsTheRest) {
  ASSERT_TRUE(app->CreateChatSession("tab", "").has_value());
  ASSERT_TRUE(app->CreateChatSession("other", "").has_value());
  // This is the general close and not CloseChatSession, yet it must end the chat with the same id.
  EXPECT_TRUE(app->CloseSession("tab").has_value());
  ASSERT_TRUE(waitForExit("tab"));
  // The sink is still attached, so the exit of a chat ended by shutdown must reach it as well.
  app->shutdown();
  ASSERT_TRUE(waitForExit("other"));
}

TEST_F(ChatAppTest, WithoutTheCliCreateFailsAndEntersNothing) {
  ScopedEnv emptyPath("PATH", "/nonexistent");
  auto r = app->CreateChatSession("c", "");
  ASSERT_FALSE(r.has_value());
  // The adapter's own message, with the step that failed put in front.
  EXPECT_EQ(r.error().message, "start adapter: claude not found on PATH");
  // A failed start leaves no entry behind, so the id is unknown and not half open.
  EXPECT_EQ(app->SendChatMessage("c", "hi").error().message, "chat session not found: c");
}

}  // namespace
}  // namespace quillet
