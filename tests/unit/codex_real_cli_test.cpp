// The real Codex CLI (the version pinned in tests/peers) in app-server mode, driven through the
// application with a loopback model of our own, in a fresh HOME outside the temporary folder
// (where the CLI's sandbox lets everything through), with the real guardrail tree installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../support/RecordingEventSink.h"
#include "../support/ResponsesModelServer.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "platform/SeccompNotify.h"
#include "app/ForwardingEventSink.h"
#include "platform/FileSystem.h"
#include "platform/ProcessEnvironment.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::eventually;
using quillet::testing::ModelReply;
using quillet::testing::RecordingEventSink;
using quillet::testing::ResponsesModelServer;
using quillet::testing::ScopedEnv;

constexpr std::chrono::seconds kTurnBound{120};
constexpr const char* kDone = "done: tool result received";

// A folder under /var/tmp, removed afterwards.
class VarTmpDir {
 public:
  VarTmpDir() {
    std::string tmpl = "/var/tmp/quillet-codex-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~VarTmpDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Every process whose environment names this HOME.
std::vector<pid_t> processesWithHome(const std::string& home) {
  std::vector<pid_t> out;
  const std::string needle = std::string("HOME=") + home + '\0';
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (('\0' + env).find('\0' + needle) == std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z') continue;
    out.push_back(std::stoi(name));
  }
  return out;
}

class CodexRealCliTest : public ::testing::Test {
 protected:
  VarTmpDir home;
  ScopedEnv homeEnv{"HOME", home.str().c_str()};
  std::string peers = std::string(QUILLET_SOURCE_DIR) + "/tests/peers/node_modules/.bin";
  std::string path = peers + ":" + platform::getEnv("PATH");
  ScopedEnv pathEnv{"PATH", path.c_str()};
  ScopedEnv noKey{"OPENAI_API_KEY", nullptr};
  std::string workspace = home.str() + "/quillet";
  std::function<ModelReply(bool)> script = [](bool) { return ModelReply{ModelReply::Kind::Text, "hello from the model"}; };
  ResponsesModelServer model{[this](const nlohmann::json&, bool toolResult) { return script(toolResult); }};
  RecordingEventSink events;
  std::vector<std::string> lines;
  std::mutex linesMu;
  std::unique_ptr<App> app;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(peers + "/codex")) << "the pinned Codex CLI is missing: run scripts/bootstrap";
    fs::create_directories(workspace);
    fs::create_directories(home.path() / ".codex");
    std::ofstream(home.path() / ".codex/config.toml")
        << "model = \"gpt-5.5\"\nmodel_provider = \"mock\"\n\n[model_providers.mock]\nname = \"mock\"\n"
        << "base_url = \"" << model.baseUrl() << "\"\nwire_api = \"responses\"\n";
    fs::create_directories(home.path() / ".config/quillet");
    std::ofstream(home.path() / ".config/quillet/setup.json")
        << nlohmann::json{{"completed", true}, {"workspace", workspace}}.dump(2);

    AppOptions options;
    options.logLine = [this](const std::string& line) {
      std::lock_guard lock(linesMu);
      lines.push_back(line);
    };
    app = std::make_unique<App>(options);
    static_cast<ForwardingEventSink&>(app->events()).setTarget(&events);
    ASSERT_TRUE(app->ExtractGuardrails());
    ASSERT_TRUE(app->EnsureCodexRules());
    ASSERT_EQ(app->GetSetupWorkspace(), workspace);
  }
  void TearDown() override {
    if (app) app->shutdown();
    app.reset();
  }

  std::string output() { return events.output("s"); }
  bool waitFor(const std::string& text) { return events.waitForOutput("s", text, kTurnBound); }
};

TEST_F(CodexRealCliTest, ATextTurnShowsTheModelsText) {
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "hi"));
  EXPECT_TRUE(waitFor("hello from the model")) << output();
  app->CloseCodexSession("s");
  EXPECT_TRUE(events.waitForExit("s"));
  // Nothing of the server is left running.
  EXPECT_TRUE(eventually([&] { return processesWithHome(home.str()).empty(); }));
}

TEST_F(CodexRealCliTest, RmOfAWorkspaceFolderMovesItToTheTrash) {
  fs::create_directories(workspace + "/build/obj");
  std::ofstream(workspace + "/build/obj/a.o") << "object";
  script = [](bool toolResult) {
    return toolResult ? ModelReply{ModelReply::Kind::Text, kDone} : ModelReply{ModelReply::Kind::Command, "rm -rf build"};
  };
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "clean up"));
  ASSERT_TRUE(waitFor(kDone)) << output();
  EXPECT_NE(output().find("$ rm -rf build"), std::string::npos) << output();
  EXPECT_EQ(output().find("quillet: can't"), std::string::npos) << output();
  EXPECT_FALSE(fs::exists(workspace + "/build"));
  EXPECT_TRUE(fs::exists(home.str() + "/.local/share/Trash/files/build/obj/a.o")) << output();
}

TEST_F(CodexRealCliTest, APerlRemovalNoRuleReadsEndsInTheTrashUnderTheGuard) {
  if (auto supported = platform::seccompNotifySupported(); !supported) GTEST_SKIP() << supported.error().message;
  fs::create_directories(workspace + "/data/sub");
  std::ofstream(workspace + "/data/sub/table.csv") << "a,b\n1,2\n";
  std::ofstream(workspace + "/data/notes.md") << "# notes";
  script = [](bool toolResult) {
    return toolResult ? ModelReply{ModelReply::Kind::Text, kDone}
                      : ModelReply{ModelReply::Kind::Command, "perl -MFile::Path=remove_tree -e 'remove_tree(q(data))'"};
  };
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "tidy the data folder away"));
  ASSERT_TRUE(waitFor(kDone)) << output();
  EXPECT_FALSE(fs::exists(workspace + "/data")) << output();
  const std::string kept = home.str() + "/.local/share/Trash/files/data";
  std::ifstream table(kept + "/sub/table.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(table), {}), "a,b\n1,2\n") << output();
  std::ifstream notes(kept + "/notes.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "# notes");
  std::ifstream info(home.str() + "/.local/share/Trash/info/data.trashinfo");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(info), {}).find("\nPath=" + workspace + "/data\n"),
            std::string::npos);
}

TEST_F(CodexRealCliTest, RmOfASystemFolderIsDeclinedAndTheTurnCompletes) {
  script = [](bool toolResult) {
    return toolResult ? ModelReply{ModelReply::Kind::Text, kDone}
                      : ModelReply{ModelReply::Kind::Command, "rm -rf /etc/quillet-probe-never-there"};
  };
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "delete it"));
  ASSERT_TRUE(waitFor(kDone)) << output();
  EXPECT_NE(output().find("\r\nquillet: can't delete '/etc/quillet-probe-never-there' — system file\r\n"),
            std::string::npos)
      << output();
  std::lock_guard lock(linesMu);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "codex guardrail: DECLINE \"rm -rf /etc/quillet-probe-never-there\" "
                      "(can't delete '/etc/quillet-probe-never-there' — system file)"),
            lines.end());
}

TEST_F(CodexRealCliTest, APatchOutsideTheWorkspaceIsDeclined) {
  const std::string outside = home.str() + "/OUTSIDE.txt";
  script = [&](bool toolResult) {
    return toolResult ? ModelReply{ModelReply::Kind::Text, kDone}
                      : ModelReply{ModelReply::Kind::Patch,
                                   "*** Begin Patch\n*** Add File: " + outside + "\n+hello from patch\n*** End Patch\n"};
  };
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "write it"));
  ASSERT_TRUE(waitFor(kDone)) << output();
  EXPECT_NE(output().find("quillet: can't modify '" + outside + "' — it's outside your workspace"), std::string::npos)
      << output();
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(CodexRealCliTest, AModelErrorIsShownAndTheTurnEnds) {
  script = [](bool) { return ModelReply{ModelReply::Kind::HttpError, "invalid model for this key"}; };
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "hi"));
  ASSERT_TRUE(waitFor("codex: the turn failed")) << output();
  EXPECT_NE(output().find("codex error: "), std::string::npos) << output();
  EXPECT_NE(output().find("invalid model for this key"), std::string::npos) << output();
}

TEST_F(CodexRealCliTest, InterruptEndsAHeldTurn) {
  script = [](bool) { return ModelReply{ModelReply::Kind::Hold, ""}; };
  ASSERT_TRUE(app->CreateCodexSession("s", workspace));
  ASSERT_TRUE(app->SendCodexMessage("s", "hi"));
  ASSERT_TRUE(eventually([&] { return model.requestCount() >= 1; }, kTurnBound));
  ASSERT_TRUE(app->InterruptCodex("s"));
  EXPECT_TRUE(waitFor("codex: the turn was interrupted")) << output();
}

}  // namespace
}  // namespace quillet
