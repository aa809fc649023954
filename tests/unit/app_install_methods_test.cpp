// The application's install methods: mock mode end to end through the application (what the
// onboarding screens drive), the real methods' errors, and shut-down during a mock run.
#include <gtest/gtest.h>

#include <chrono>

#include "../support/FakeMachine.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "bridge/Registry.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using quillet::testing::FakeMachineTest;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;

// Stands in for the desktop shell: events land in sink for the tests to read, the folder picker
// returns an empty string, and quitting does nothing.
class RecordingShell : public ShellContext {
 public:
  EventSink& events() override { return sink; }
  Result<std::string> chooseDirectory(const std::string&) override { return std::string(); }
  void quit() override {}
  RecordingEventSink sink;
};

// Member order matters: app_ comes last, so the environment and shell_ exist before it and outlive
// it. The constructor hands shell_ to app_, and the destructor shuts app_ down while shell_ is
// still alive.
class AppInstallMethods : public FakeMachineTest {
 protected:
  AppInstallMethods() { app_.startup(shell_); }
  // Also runs after a test that called shutdown itself, so a second shutdown must be harmless.
  ~AppInstallMethods() override { app_.shutdown(); }

  ScopedEnv path_{"PATH", bin_.c_str()};
  ScopedEnv mock_{"QUILLET_MOCK", "true"};
  RecordingShell shell_;
  App app_{AppOptions{[](const std::string&) {}}};
};

TEST_F(AppInstallMethods, MockModePlaysTheQueueAndTheInstallsThroughTheApplication) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(app_.ValidateSudoPassword(""));
  EXPECT_TRUE(app_.ValidateSudoPassword("anything"));
  // Both the refused empty password and the accepted one are timed, so 2 x 800 ms gives the lower
  // bound.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1600ms) << "each check takes 800 ms";

  app_.RunQueuedInstallsWithPassword({"jq"}, "secret");
  // The install reports through events, so the test waits for the queue to finish before starting
  // the next one.
  ASSERT_TRUE(shell_.sink.waitUntil([](const auto& events) {
    for (const auto& e : events) {
      if (e.name == "setup:queue-progress" && (*e.arg)["status"] == "done") return true;
    }
    return false;
  }));
  ASSERT_TRUE(app_.RunAIToolInstall("claude"));
  ASSERT_TRUE(shell_.sink.waitUntil([](const auto& events) {
    return !events.empty() && events.back().name == "setup:ai-install-done";
  }));
  // The arguments are the id, whether it succeeded, and the error text, which is empty on success.
  EXPECT_EQ(shell_.sink.events().back().args, (nlohmann::json::array_t{"claude", true, ""}));
  EXPECT_TRUE(app_.WriteToSetup("jq", "x"));
  EXPECT_TRUE(app_.WriteToAISetup("claude", "x"));
  EXPECT_TRUE(app_.ResizeSetup(30, 100));
  EXPECT_TRUE(calls().empty()) << "mock mode ran a program";
}

TEST_F(AppInstallMethods, TheBoundMethodsReachTheMockInstallsWithSeveralEventArguments) {
  bridge::Registry registry;
  app_.bindMethods(registry);
  auto outcome = registry.call("RunSetupInstall", nlohmann::json::array({"go"}));
  // An ok outcome only says the call was accepted; how the install ended comes in the later done
  // event.
  ASSERT_TRUE(outcome.ok) << outcome.error;
  ASSERT_TRUE(shell_.sink.waitUntil([](const auto& events) {
    return !events.empty() && events.back().name == "setup:install-done";
  }));
  const auto events = shell_.sink.events();
  // Being first also shows that startup sent no event of its own.
  EXPECT_EQ(events.front().name, "setup:install-start");
  EXPECT_EQ(events.front().args, (nlohmann::json::array_t{"go", "Installing Go..."}));
  EXPECT_EQ(events.back().args, (nlohmann::json::array_t{"go", true, ""}));
}

TEST_F(AppInstallMethods, ShutdownDuringAMockRunStopsItWithoutAnotherEvent) {
  app_.MockRunQueuedInstalls({"git", "go", "node"});
  ASSERT_TRUE(shell_.sink.waitUntil([](const auto& events) { return events.size() >= 3; }));
  app_.shutdown();
  // Counted after shutdown returns, so events sent while it is stopping are allowed and only later
  // ones fail the test.
  const size_t count = shell_.sink.events().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(shell_.sink.events().size(), count);
}

class AppRealInstallMethods : public AppInstallMethods {
 protected:
  // Set after the base constructor has already started app_ with mock mode on, so these tests rely
  // on the variable being read when a method is called, not at startup.
  ScopedEnv noMock_{"QUILLET_MOCK", nullptr};
};

TEST_F(AppRealInstallMethods, UnknownIdsAndMissingInstallersAreClearErrors) {
  auto unknown = app_.RunSetupInstall("brew");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown dependency: brew");
  EXPECT_FALSE(app_.RunAIToolInstall("brew"));
  // Session names are built from the id: "setup-" for dependencies and "setup-ai-" for AI tools.
  auto write = app_.WriteToSetup("git", "x");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message, "session not found: setup-git");
  EXPECT_EQ(app_.WriteToAISetup("codex", "x").error().message, "session not found: setup-ai-codex");
  EXPECT_TRUE(app_.ResizeSetup(40, 120)) << "no installer running is not an error";
  EXPECT_TRUE(shell_.sink.events().empty());
  EXPECT_TRUE(app_.TriggerXcodeInstall()) << "on Linux the queue installs the build tools";
}

}  // namespace
}  // namespace quillet
