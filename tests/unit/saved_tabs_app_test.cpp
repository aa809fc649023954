// Tabs kept through the application: the folder comes from the real shell's process (also at
// quit), a folder gone since then gives way to the workspace, and the user's "restoreTabs"
// preference switches keeping off.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../support/Eventually.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "platform/FileSystem.h"
#include "terminal/TerminalService.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::eventually;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

class SavedTabsAppTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir dirs;
  ScopedEnv shell{"SHELL", "/bin/bash"};
  ScopedEnv state{"XDG_STATE_HOME", nullptr};
  ScopedEnv mock{"QUILLET_MOCK", nullptr};
  fs::path keptDir = home.path() / ".local/state/quillet/tabs";

  fs::path folder(const std::string& name) {
    fs::path p = dirs.path() / name;
    fs::create_directories(p);
    return p;
  }
  void savePreferences(const nlohmann::json& prefs) {
    home.write(".config/quillet/setup.json", nlohmann::json{{"completed", true}, {"preferences", prefs}}.dump(2));
  }
  // Types `cd` into the tab's shell and waits until its process stands there.
  static void cdTo(App& app, const std::string& id, const fs::path& to) {
    ASSERT_TRUE(app.WriteToSession(id, "cd '" + to.string() + "'\n"));
    ASSERT_TRUE(eventually([&] { return app.terminal().SessionFolder(id) == to.string(); }))
        << app.terminal().SessionFolder(id);
  }
};

TEST_F(SavedTabsAppTest, TheShellsOwnFolderIsKeptAndAtQuitItsLatestOne) {
  const fs::path a = folder("a"), b = folder("b b"), c = folder("c");
  {
    auto app = NewApp();
    ASSERT_TRUE(app->CreateSession("session-1-1", a.string()));
    cdTo(*app, "session-1-1", b);
    ASSERT_TRUE(app->SaveTab("session-1-1", "terminal", "Claude", "claude", "claude …", "", "\x1b[31mred\x1b[0m\r\n"));
    ASSERT_TRUE(app->SaveTabLayout({"session-1-1"}, "session-1-1"));
    auto kept = platform::readFile((keptDir / "session-1-1.json").string());
    ASSERT_TRUE(kept);
    EXPECT_EQ(nlohmann::json::parse(*kept).value("folder", ""), b.string());
    // A `cd` that printed nothing the page would keep: quitting still records it.
    cdTo(*app, "session-1-1", c);
    app->shutdown();
  }
  auto app = NewApp();
  tabs::RestoredTabs restored = app->LoadSavedTabs();
  EXPECT_EQ(restored.notice, "");
  ASSERT_EQ(restored.tabs.size(), 1u);
  EXPECT_EQ(restored.tabs[0].folder, c.string());
  EXPECT_EQ(restored.tabs[0].aiTool, "claude");
  EXPECT_EQ(restored.tabs[0].screen, "\x1b[31mred\x1b[0m\r\n");
  EXPECT_EQ(restored.activeId, "session-1-1");

  // The folder is gone: the new shell starts in the workspace instead.
  fs::remove_all(c);
  EXPECT_EQ(app->LoadSavedTabs().tabs.at(0).folder, "");
}

TEST_F(SavedTabsAppTest, SwitchedOffNothingIsKeptOrRestored) {
  {
    auto app = NewApp();
    ASSERT_TRUE(app->SaveTab("session-1-1", "terminal", "Terminal 1", "", "", "", "kept\r\n"));
    ASSERT_TRUE(app->SaveTabLayout({"session-1-1"}, "session-1-1"));
  }
  savePreferences({{"restoreTabs", "false"}});
  auto app = NewApp();
  EXPECT_TRUE(app->LoadSavedTabs().tabs.empty());
  ASSERT_TRUE(app->SaveTab("session-2-1", "terminal", "Terminal 2", "", "", "", "not kept\r\n"));
  EXPECT_FALSE(fs::exists(keptDir / "session-2-1.json"));
  ASSERT_TRUE(app->ForgetSavedTabs());
  EXPECT_TRUE(fs::is_empty(keptDir));
}

TEST_F(SavedTabsAppTest, XdgStateHomeIsHonoured) {
  TempDir stateHome;
  ScopedEnv xdg("XDG_STATE_HOME", stateHome.str().c_str());
  auto app = NewApp();
  ASSERT_TRUE(app->SaveTab("session-1-1", "chat", "Chat (preview)", "claude", "", "", ""));
  EXPECT_TRUE(fs::exists(stateHome.path() / "quillet/tabs/session-1-1.json"));
  EXPECT_FALSE(fs::exists(keptDir));
}

}  // namespace
}  // namespace quillet
