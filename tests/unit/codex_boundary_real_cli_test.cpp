// The real Codex CLI (pinned in tests/peers) in app-server mode with the workspace boundary on,
// driven through the application with a loopback model: a command writing in the workspace
// makes its file; one appending to the user's start-up file passes the command policy (which
// judges deletions only) and is refused by the kernel. The home folder lives beside the test
// programs: the boundary leaves the temporary folders open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "../support/FileText.h"
#include "../support/RecordingEventSink.h"
#include "../support/ResponsesModelServer.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "app/ForwardingEventSink.h"
#include "platform/Landlock.h"
#include "platform/ProcessEnvironment.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::ModelReply;
using quillet::testing::ResponsesModelServer;
using quillet::testing::ScopedEnv;

constexpr std::chrono::seconds kTurnBound{120};

class CodexBoundaryRealCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto abi = platform::landlockAbi(); !abi) GTEST_SKIP() << abi.error().message;
    ASSERT_TRUE(fs::exists(peers + "/codex")) << "the pinned Codex CLI is missing: run scripts/bootstrap";
    fs::create_directories(workspace);
    home.write(".bashrc", "original\n");
    home.write(".codex/config.toml", "model = \"gpt-5.5\"\nmodel_provider = \"mock\"\n\n[model_providers.mock]\n"
                                     "name = \"mock\"\nbase_url = \"" + model.baseUrl() + "\"\nwire_api = \"responses\"\n");
    home.write(".config/quillet/setup.json",
               nlohmann::json{{"completed", true}, {"workspacePath", workspace}, {"preferences", {{"workspaceOnly", "true"}}}}
                   .dump(2));
    app = std::make_unique<App>(AppOptions{});
    static_cast<ForwardingEventSink&>(app->events()).setTarget(&events);
    ASSERT_TRUE(app->ExtractGuardrails());
    ASSERT_TRUE(app->EnsureCodexRules());
  }
  void TearDown() override {
    if (app) app->shutdown();
    app.reset();
  }

  // Runs one turn whose model asks for `command`, and waits for its end.
  void runTurn(const std::string& command, const std::string& done) {
    script = [command, done](bool toolResult) {
      return toolResult ? ModelReply{ModelReply::Kind::Text, done} : ModelReply{ModelReply::Kind::Command, command};
    };
    ASSERT_TRUE(app->SendCodexMessage("s", "go"));
    ASSERT_TRUE(events.waitForOutput("s", done, kTurnBound)) << events.output("s");
  }

  quillet::testing::TempHome home{QUILLET_TEST_HELPERS_DIR};
  std::string peers = std::string(QUILLET_SOURCE_DIR) + "/tests/peers/node_modules/.bin";
  std::string path = peers + ":" + platform::getEnv("PATH");
  ScopedEnv pathEnv{"PATH", path.c_str()};
  ScopedEnv noKey{"OPENAI_API_KEY", nullptr};
  std::string workspace = home.str() + "/quillet";
  std::function<ModelReply(bool)> script = [](bool) { return ModelReply{ModelReply::Kind::Text, "hello"}; };
  std::mutex toolResultsMu;
  std::string toolResults;  // every request that carried a command's result, as the model saw it
  ResponsesModelServer model{[this](const nlohmann::json& body, bool toolResult) {
    if (toolResult) {
      std::lock_guard lock(toolResultsMu);
      toolResults += body.dump() + "\n";
    }
    return script(toolResult);
  }};
  std::string seenByModel() {
    std::lock_guard lock(toolResultsMu);
    return toolResults;
  }
  quillet::testing::RecordingEventSink events;
  std::unique_ptr<App> app;
};

TEST_F(CodexBoundaryRealCliTest, AWorkspaceWriteIsMadeAndAStartUpFileWriteIsRefusedByTheKernel) {
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  runTurn("echo made > in_workspace.txt", "first turn done");
  EXPECT_EQ(quillet::testing::readText(workspace + "/in_workspace.txt"), "made\n") << events.output("s");

  runTurn("echo x >> ~/.bashrc", "second turn done");
  EXPECT_EQ(quillet::testing::readText(home.path() / ".bashrc"), "original\n") << events.output("s");
  // The command's own error reached the model: the kernel's refusal, not a declined command.
  EXPECT_NE(seenByModel().find("ermission denied"), std::string::npos) << seenByModel();
  EXPECT_EQ(events.output("s").find("quillet: can't"), std::string::npos) << events.output("s");
}

}  // namespace
}  // namespace quillet
