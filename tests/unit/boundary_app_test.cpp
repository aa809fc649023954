// The workspace boundary as the application decides it: a tab started with an AI tool's launch
// command is held to the workspace while the switch is on and not while it is off, decided when
// the tab starts; and what the Protections page is told. A real bash runs in the tab; the home
// folder lives beside the test programs, since the boundary leaves the temporary folder open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "../support/FileText.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "app/ForwardingEventSink.h"
#include "platform/Landlock.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillet::testing::ScopedEnv;
using quillet::testing::TempHome;

class BoundaryAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto abi = platform::landlockAbi(); !abi) GTEST_SKIP() << abi.error().message;
    fs::create_directories(workspace);
  }
  void TearDown() override {
    if (app) app->shutdown();
  }
  void saveSetup(const char* workspaceOnly) {
    home.write(".config/quillet/setup.json",
               json{{"completed", true}, {"workspacePath", workspace}, {"preferences", {{"workspaceOnly", workspaceOnly}}}}
                   .dump(2));
  }

  TempHome home{QUILLET_TEST_HELPERS_DIR};
  std::string workspace = home.str() + "/quillet";
  ScopedEnv shell{"SHELL", "/bin/bash"};
  ScopedEnv path{"PATH", "/usr/local/bin:/usr/bin:/bin"};
  ScopedEnv mock{"QUILLET_MOCK", nullptr};
  quillet::testing::RecordingEventSink sink;
  std::unique_ptr<App> app = [this] {
    auto a = std::make_unique<App>(AppOptions{});
    static_cast<ForwardingEventSink&>(a->events()).setTarget(&sink);
    return a;
  }();
};

TEST_F(BoundaryAppTest, AnAiTabIsHeldToTheWorkspaceOnlyWhileTheSwitchIsOn) {
  const std::string launch =
      "echo in > \"$QUILLET_WORKSPACE/made.txt\"; echo out > ~/outside.txt; echo tty > /dev/tty; echo status=$?";
  struct Case {
    const char* workspaceOnly;
    bool outsideMade;
  };
  for (const Case c : {Case{"true", false}, Case{"false", true}}) {
    SCOPED_TRACE(c.workspaceOnly);
    saveSetup(c.workspaceOnly);
    fs::remove(workspace + "/made.txt");
    fs::remove(home.path() / "outside.txt");
    const std::string id = std::string("tab-") + c.workspaceOnly;
    ASSERT_TRUE(app->CreateSessionWithStartup(id, workspace, launch).has_value());
    ASSERT_TRUE(sink.waitForOutput(id, "status=")) << sink.output(id);
    // Turning the switch now changes nothing for the tab already running.
    saveSetup(c.outsideMade ? "true" : "false");
    EXPECT_EQ(quillet::testing::readText(workspace + "/made.txt"), "in\n");
    EXPECT_EQ(fs::exists(home.path() / "outside.txt"), c.outsideMade) << sink.output(id);
    EXPECT_NE(sink.output(id).find("tty\r\n"), std::string::npos) << "the tab's own terminal stays writable";
    EXPECT_NE(sink.output(id).find("status=0"), std::string::npos) << sink.output(id);
    app->CloseSession(id);
  }
}

TEST_F(BoundaryAppTest, ThePageIsToldWhereAiToolsMayAlsoWrite) {
  const guard::BoundaryInfo info = app->GetBoundaryInfo();
  EXPECT_EQ(info.unavailable, "");
  ASSERT_FALSE(info.places.empty());
  EXPECT_EQ(info.places.front(), "/tmp");
  EXPECT_NE(std::ranges::find(info.places, "~/.claude.json"), info.places.end());
  EXPECT_NE(std::ranges::find(info.places, "the tab's terminal"), info.places.end());
  EXPECT_EQ(info.shortfall, platform::landlockShortfall(*platform::landlockAbi()));
  json j = info;
  EXPECT_EQ(j["places"].size(), info.places.size());
}

}  // namespace
}  // namespace quillet
