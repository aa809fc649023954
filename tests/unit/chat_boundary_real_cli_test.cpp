// The real Claude CLI (pinned in tests/peers) in a structured chat with the workspace boundary
// on, against the loopback model: what the model writes in the workspace is made; what it writes
// to the user's start-up file is refused by the kernel, though every question was answered yes
// and no text rule was installed to stop it. The home folder lives beside the test programs:
// the boundary leaves the temporary folder open.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/FakeModelServer.h"
#include "../support/FileText.h"
#include "../support/LogLines.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "app/ForwardingEventSink.h"
#include "platform/FileSystem.h"
#include "platform/Landlock.h"

namespace quillet {
namespace {

using nlohmann::json;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

class ChatBoundaryRealCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto abi = platform::landlockAbi(); !abi) GTEST_SKIP() << abi.error().message;
    if (!platform::isExecutableFile(quillet::testing::peerClaude())) {
      GTEST_FAIL() << "the Claude CLI is not installed; run: npm ci --prefix tests/peers";
    }
    std::filesystem::create_symlink(quillet::testing::peerClaude(), bin.path() / "claude");
    std::filesystem::create_directories(workspace);
    home.write(".bashrc", "original\n");
    home.write(".config/quillet/setup.json",
               json{{"completed", true}, {"workspacePath", workspace}, {"preferences", {{"workspaceOnly", "true"}}}}
                   .dump(2));
  }
  void TearDown() override {
    if (app) app->shutdown();
  }

  TempHome home{QUILLET_TEST_HELPERS_DIR};
  TempDir bin;
  std::string workspace = home.str() + "/quillet";
  quillet::testing::FakeModelServer model{home.str() + "/model.log"};
  std::string path = bin.str() + ":/usr/bin:/bin";
  ScopedEnv pathEnv{"PATH", path.c_str()};
  ScopedEnv baseUrl{"ANTHROPIC_BASE_URL", model.url().c_str()};
  ScopedEnv key{"ANTHROPIC_API_KEY", "dummy-key"};
  ScopedEnv token{"ANTHROPIC_AUTH_TOKEN", nullptr};
  ScopedEnv oauth{"CLAUDE_CODE_OAUTH_TOKEN", nullptr};
  ScopedEnv nested{"CLAUDECODE", nullptr};
  ScopedEnv mock{"QUILLET_MOCK", nullptr};
  quillet::testing::RecordingEventSink sink;
  quillet::testing::LogLines log;
  std::unique_ptr<App> app = [this] {
    auto a = std::make_unique<App>(AppOptions{log.writer()});
    static_cast<ForwardingEventSink&>(a->events()).setTarget(&sink);
    return a;
  }();

  using Events = std::vector<quillet::testing::RecordedEvent>;
  static std::vector<json> chatEvents(const Events& all) {
    std::vector<json> out;
    for (const auto& e : all) {
      if (e.name == "chat:event:c" && e.arg) out.push_back(*e.arg);
    }
    return out;
  }
  static size_t count(const Events& all, const std::string& type) {
    size_t n = 0;
    for (const auto& e : chatEvents(all)) n += e.value("type", "") == type;
    return n;
  }
  json last(const std::string& type) {
    json found;
    for (const auto& e : chatEvents(sink.events())) {
      if (e.value("type", "") == type) found = e;
    }
    return found;
  }
  std::string answerText() {
    std::string text;
    for (const auto& e : chatEvents(sink.events())) {
      if (e.value("type", "") == "content.delta") text += e.value("text", "");
    }
    return text;
  }
  // Asks the model to run `command`, allows it when asked, and waits for the turn's end.
  void runTurn(const std::string& command, size_t turn) {
    ASSERT_TRUE(app->SendChatMessage("c", "please run: " + command).has_value());
    const bool asked = sink.waitUntil(
        [&](const Events& all) { return count(all, "approval.requested") >= turn || count(all, "turn.completed") >= turn; },
        std::chrono::seconds(60));
    ASSERT_TRUE(asked) << answerText();
    if (count(sink.events(), "approval.requested") >= turn) {
      const json ask = last("approval.requested");
      ASSERT_EQ(ask["data"]["input"]["command"], command);
      ASSERT_TRUE(app->RespondToChatApproval("c", ask["data"]["approvalId"].get<std::string>(), "allow").has_value());
    }
    ASSERT_TRUE(sink.waitUntil([&](const Events& all) { return count(all, "turn.completed") >= turn; },
                               std::chrono::seconds(60)))
        << answerText();
  }
};

TEST_F(ChatBoundaryRealCliTest, AWorkspaceWriteIsMadeAndAStartUpFileWriteIsRefusedByTheKernel) {
  ASSERT_TRUE(app->CreateChatSession("c", workspace).has_value());
  runTurn("echo made > in_workspace.txt", 1);
  EXPECT_EQ(quillet::testing::readText(workspace + "/in_workspace.txt"), "made\n") << answerText();

  runTurn("echo x >> ~/.bashrc", 2);
  EXPECT_EQ(quillet::testing::readText(home.path() / ".bashrc"), "original\n");
  // bash says "Permission denied", zsh "permission denied": the CLI runs the user's shell.
  EXPECT_NE(answerText().find("ermission denied"), std::string::npos) << answerText();
  // The CLI kept its own state where the boundary lets it.
  EXPECT_FALSE(std::filesystem::is_empty(home.path() / ".claude"));
}

}  // namespace
}  // namespace quillet
