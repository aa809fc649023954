// Tabs kept for the next start: what is written comes back whole, what cannot be read is set
// aside with a notice and never costs another tab, and a save that fails leaves the last good file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../support/Eventually.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "platform/FileSystem.h"
#include "tabs/SavedTabs.h"
#include "terminal/TerminalService.h"

namespace quillet::tabs {
namespace {

namespace fs = std::filesystem;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;

// What a terminal shows: colours, a bold word, a wide character and a line in the alternate
// style, as the page's serialiser writes them.
const std::string kColouredScreen =
    "\x1b[31mred\x1b[0m \x1b[1;32mbold green\x1b[0m caf\xc3\xa9 \xe2\x9c\x93\r\n\x1b[38;2;1;2;3mtrue colour\x1b[0m\r\n";

// The folder is built from the id, so tab("b") lives in /srv/projects/b, and later checks rely on
// that. The save time is a fixed number, so a restored tab can be compared with a second call of
// this helper.
SavedTab tab(const std::string& id, const std::string& screen = kColouredScreen) {
  return SavedTab{.id = id,
                  .kind = "terminal",
                  .title = "Claude",
                  .folder = "/srv/projects/" + id,
                  .aiTool = "claude",
                  .launch = "claude --permission-mode default",
                  .chatSessionId = "",
                  .screen = screen,
                  .savedAt = 1760000000000};
}

// lstat does not follow a link, so a link would show its own mode and not that of its target. The
// struct starts zeroed, so a path that cannot be read gives 0, which matches neither 0700 nor
// 0600.
mode_t modeOf(const fs::path& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
  // with 0600 also fails when one of those is set.
  return st.st_mode & 07777;
}

class SavedTabsTest : public ::testing::Test {
 protected:
  TempDir state;
  // Members are built in the order they are declared: the path needs the temporary directory and
  // the store needs the path. The fixture creates neither level of this folder, so the first save
  // has to.
  fs::path folder = state.path() / "quillet" / "tabs";
  SavedTabs store{folder.string()};

  // Two tabs saved, "b" first in the strip and "a" active.
  void saveTwo() {
    // A failed ASSERT returns from this helper only, and the calling test goes on. The tabs are
    // saved as a, then b, the reverse of the layout below, so a restored order of b, a can only
    // come from the layout.
    ASSERT_TRUE(store.saveTab(tab("a")));
    ASSERT_TRUE(store.saveTab(tab("b", "second\r\n")));
    ASSERT_TRUE(store.saveLayout({"b", "a"}, "a"));
  }
  std::string fileText(const std::string& name) const {
    // A file that cannot be read becomes a fixed text, so a comparison fails with a readable
    // message instead of dereferencing an empty result.
    auto text = platform::readFile((folder / name).string());
    return text ? *text : "<unreadable>";
  }
};

TEST(SavedTabsFolder, FollowsXdgStateHomeWhenAbsolute) {
  EXPECT_EQ(savedTabsFolder("/home/u", ""), "/home/u/.local/state/quillet/tabs");
  EXPECT_EQ(savedTabsFolder("/home/u", "/var/state"), "/var/state/quillet/tabs");
  // A relative XDG_STATE_HOME counts as unset, as the XDG base directory rules ask. With no home
  // directory either, the result is empty rather than a path relative to the working directory.
  EXPECT_EQ(savedTabsFolder("/home/u", "relative/state"), "/home/u/.local/state/quillet/tabs");
  EXPECT_EQ(savedTabsFolder("", ""), "");
}

TEST_F(SavedTabsTest, WhatIsSavedComesBackInOrderWithTheActiveTab) {
  saveTwo();
  // A second store on the same folder has seen none of the saves, so what it returns must have
  // come from disk.
  SavedTabs reopened(folder.string());
  RestoredTabs restored = reopened.load();
  EXPECT_EQ(restored.notice, "");
  ASSERT_EQ(restored.tabs.size(), 2u);
  EXPECT_EQ(restored.tabs[0].id, "b");
  EXPECT_EQ(restored.tabs[1].id, "a");
  EXPECT_EQ(restored.activeId, "a");
  const SavedTab& a = restored.tabs[1];
  const SavedTab want = tab("a");
  EXPECT_EQ(a.kind, want.kind);
  EXPECT_EQ(a.title, want.title);
  EXPECT_EQ(a.folder, want.folder);
  EXPECT_EQ(a.aiTool, want.aiTool);
  EXPECT_EQ(a.launch, want.launch);
  EXPECT_EQ(a.screen, kColouredScreen);
  EXPECT_EQ(a.savedAt, want.savedAt);
  EXPECT_EQ(restored.tabs[0].screen, "second\r\n");

  // Private: the folder and its parent 0700, every file 0600, no temporary file left.
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
  }
  // Two tab files and index.json make three. A temporary file left by a save would raise the count
  // or fail the extension check above.
  EXPECT_EQ(files, 3);
}

TEST_F(SavedTabsTest, ClosedTabsLeaveNothingBehindAndForgetRemovesEverything) {
  saveTwo();
  // No call deletes tab b by name: leaving its id out of the saved layout is what removes b.json.
  ASSERT_TRUE(store.saveLayout({"a"}, "a"));
  EXPECT_FALSE(fs::exists(folder / "b.json"));
  EXPECT_EQ(SavedTabs(folder.string()).load().tabs.size(), 1u);

  ASSERT_TRUE(store.forget());
  // The folder itself has to outlive forget, since is_empty throws on a missing path. An empty
  // folder then loads like a first start, without a notice.
  EXPECT_TRUE(fs::is_empty(folder));
  RestoredTabs restored = SavedTabs(folder.string()).load();
  EXPECT_TRUE(restored.tabs.empty());
  EXPECT_EQ(restored.notice, "");
}

TEST_F(SavedTabsTest, RefusesIdsThatLeaveTheFolderAndOversizedScreens) {
  EXPECT_EQ(store.saveTab(tab("../escape")).error().message, "invalid tab id");
  // Ids in the layout go through the same check as ids of tabs, because both end up as file names.
  EXPECT_EQ(store.saveLayout({"a/b"}, "").error().message, "invalid tab id");
  // The limit is inclusive: a screen of kMaxScreenBytes + 1 bytes is refused, and one of exactly
  // kMaxScreenBytes is saved.
  EXPECT_EQ(store.saveTab(tab("a", std::string(kMaxScreenBytes + 1, 'x'))).error().message, "screen too large");
  EXPECT_TRUE(store.saveTab(tab("a", std::string(kMaxScreenBytes, 'x'))));
  EXPECT_FALSE(fs::exists(state.path() / "escape.json"));
}

TEST_F(SavedTabsTest, AtQuitTheShellsPresentFolderIsKept) {
  saveTwo();
  // The callback answers with a shell's present folder, or with an empty string when it has none.
  // Only a non-empty answer replaces the saved folder, so a moves to /moved/here while b keeps its
  // own.
  store.refreshFolders([](const std::string& id) { return id == "a" ? std::string("/moved/here") : std::string(); });
  RestoredTabs restored = SavedTabs(folder.string()).load();
  ASSERT_EQ(restored.tabs.size(), 2u);
  EXPECT_EQ(restored.tabs[1].folder, "/moved/here");
  EXPECT_EQ(restored.tabs[0].folder, "/srv/projects/b");  // its shell had ended: kept as saved
  // A later save without a folder (the shell ended since) keeps the one known.
  SavedTab again = tab("a", "later\r\n");
  // An empty folder in a save means not known, not cleared. The new screen is written, but the
  // folder already on disk is carried over.
  again.folder = "";
  ASSERT_TRUE(store.saveTab(again));
  EXPECT_EQ(SavedTabs(folder.string()).load().tabs[1].folder, "/moved/here");
}

// Every way the kept files can be bad, after a good save of two tabs.
TEST_F(SavedTabsTest, BadFilesGiveOneNoticeAndCostNoOtherTab) {
  // One way to spoil a good save and what the next load must make of it. An empty notice means
  // that nothing is reported. Files in setAside must exist afterwards; others that were set aside
  // are not checked.
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* notice;
    std::vector<std::string> restored;  // ids, in order
    std::vector<std::string> setAside;  // files kept beside as "<name>.unreadable"
  };
  // Half of a JSON object has lost its closing brace, so it cannot parse. The file is written back
  // with mode 0600, which leaves the content as the only thing wrong with it.
  auto cut = [](const fs::path& file) {
    auto text = *platform::readFile(file.string());
    ASSERT_TRUE(platform::writeFileAtomic(file.string(), text.substr(0, text.size() / 2), 0600));
  };
  auto put = [](const fs::path& file, const std::string& text) {
    ASSERT_TRUE(platform::writeFileAtomic(file.string(), text, 0600));
  };
  // A bad index loses the order of all tabs, so none is restored and the intact tab files are set
  // aside too. A bad tab file costs only that tab: the notice is kNoticeSomeUnreadable while
  // another survives and kNoticeUnreadable when none does. A tab file that is simply missing gives
  // no notice.
  const std::vector<Case> cases = {
      {"truncated index", [&](const fs::path& f) { cut(f / "index.json"); }, kNoticeUnreadable, {}, {"index.json", "a.json", "b.json"}},
      {"corrupted index", [&](const fs::path& f) { put(f / "index.json", "\x01\xff{{not json"); }, kNoticeUnreadable, {}, {"index.json", "a.json", "b.json"}},
      {"index without tab list", [&](const fs::path& f) { put(f / "index.json", R"({"version":1,"tabs":"a"})"); }, kNoticeUnreadable, {}, {"index.json"}},
      {"index from a newer version", [&](const fs::path& f) { put(f / "index.json", R"({"version":2,"tabs":["a"],"activeId":"a","more":{}})"); }, kNoticeNewer, {}, {"index.json", "a.json", "b.json"}},
      {"index is a link", [&](const fs::path& f) {
         // The index keeps its valid content and only moves out of the folder, so it is the link
         // alone that makes the load refuse it.
         fs::rename(f / "index.json", f.parent_path() / "elsewhere.json");
         fs::create_symlink(f.parent_path() / "elsewhere.json", f / "index.json");
       }, kNoticeUnreadable, {}, {}},
      {"truncated tab file", [&](const fs::path& f) { cut(f / "b.json"); }, kNoticeSomeUnreadable, {"a"}, {"b.json"}},
      {"tab file from a newer version", [&](const fs::path& f) { put(f / "a.json", R"({"version":9,"id":"a","kind":"hologram"})"); }, kNoticeSomeUnreadable, {"b"}, {"a.json"}},
      {"tab file of another id", [&](const fs::path& f) { fs::copy_file(f / "a.json", f / "b.json", fs::copy_options::overwrite_existing); }, kNoticeSomeUnreadable, {"a"}, {"b.json"}},
      {"missing tab file (opened just before the end)", [&](const fs::path& f) { fs::remove(f / "a.json"); }, "", {"b"}, {}},
      {"every tab file damaged", [&](const fs::path& f) { cut(f / "a.json"); cut(f / "b.json"); }, kNoticeUnreadable, {}, {"a.json", "b.json"}},
      {"tab folder is a link to elsewhere", [&](const fs::path& f) {
         fs::rename(f, f.parent_path() / "real-tabs");
         fs::create_symlink(f.parent_path() / "real-tabs", f);
       }, kNoticeLinkedFolder, {}, {}},
      {"state folder is a link to elsewhere", [&](const fs::path& f) {
         // Here the link is one level higher and the tabs folder below it is a real directory.
         // Looking only at the last part of the path would miss this case.
         const fs::path parent = f.parent_path();
         fs::rename(parent, parent.parent_path() / "real-quillet");
         fs::create_symlink(parent.parent_path() / "real-quillet", parent);
       }, kNoticeLinkedFolder, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path f = dir.path() / "quillet" / "tabs";
    {
      // The writer is gone before anything is spoiled, and the reader is made afterwards, so the
      // load works from disk as a new run would.
      SavedTabs writer(f.string());
      ASSERT_TRUE(writer.saveTab(tab("a")));
      ASSERT_TRUE(writer.saveTab(tab("b", "second\r\n")));
      ASSERT_TRUE(writer.saveLayout({"b", "a"}, "a"));
    }
    c.spoil(f);
    SavedTabs reader(f.string());
    RestoredTabs restored = reader.load();
    EXPECT_EQ(restored.notice, c.notice);
    std::vector<std::string> ids;
    for (const auto& t : restored.tabs) ids.push_back(t.id);
    EXPECT_EQ(ids, c.restored);
    for (const auto& name : c.setAside) {
      // symlink_status looks at the entry itself, so a link under the set-aside name would not
      // pass as a regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f / (name + ".unreadable")))) << name;
    }
    // The next run's saves go on without touching what was set aside; through a link nothing
    // is written at all.
    const bool linked = std::string(c.notice) == kNoticeLinkedFolder;
    auto saved = reader.saveTab(tab("c", "fresh\r\n"));
    EXPECT_EQ(bool(saved), !linked);
    if (linked) {
      EXPECT_EQ(saved.error().message.find("not a private folder") != std::string::npos, true) << saved.error().message;
      EXPECT_FALSE(fs::exists(dir.path() / "real-tabs" / "c.json"));
      EXPECT_FALSE(fs::exists(dir.path() / "real-quillet" / "tabs" / "c.json"));
      // Through a link the save is refused, so there is no tab c for the remaining steps to lay
      // out and reload.
      continue;
    }
    // This layout names only c, so tabs that survived the damage are dropped as closed. The
    // cleanup must still leave the .unreadable files alone.
    ASSERT_TRUE(reader.saveLayout({"c"}, "c"));
    for (const auto& name : c.setAside) EXPECT_TRUE(fs::exists(f / (name + ".unreadable"))) << name;
    RestoredTabs next = SavedTabs(f.string()).load();
    // The damage is reported once: after a load has set the bad files aside and a new layout is
    // saved, the next start is quiet.
    EXPECT_EQ(next.notice, "");
    ASSERT_EQ(next.tabs.size(), 1u);
    EXPECT_EQ(next.tabs[0].screen, "fresh\r\n");
  }
}

TEST_F(SavedTabsTest, ASaveThatFailsKeepsThePreviousGoodFile) {
  saveTwo();
  const std::string before = fileText("a.json");
  // The kernel refuses to let this process grow a file past 64 KiB, as a full disk would:
  // the write fails part-way through.
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore{}, previous{};
  // Going over the file size limit raises SIGXFSZ, which kills the process by default. With the
  // signal ignored, write returns an error that the store can report.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
  // back without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The 512 KiB screen is eight times the limit, so the write starts and then fails. The result is
  // only stored here and checked after the limit and the signal handler are restored; an ASSERT
  // before that would leave both changed for later tests.
  auto saved = store.saveTab(tab("a", std::string(512 * 1024, 'y')));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(saved);
  // The prefix shows that the save got as far as writing and was not turned away earlier by the
  // screen size check.
  EXPECT_TRUE(saved.error().message.starts_with("saved tabs: write ")) << saved.error().message;
  EXPECT_EQ(fileText("a.json"), before);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 3) << "a temporary file was left behind";
  RestoredTabs restored = SavedTabs(folder.string()).load();
  ASSERT_EQ(restored.tabs.size(), 2u);
  EXPECT_EQ(restored.tabs[1].screen, kColouredScreen);
}

TEST(SessionFolder, IsWhereTheRealShellHasMovedTo) {
  TempDir dirs;
  const fs::path start = dirs.path() / "start";
  // The space in the name makes the quotes in the cd command necessary and checks that the folder
  // is reported whole.
  const fs::path later = dirs.path() / "later folder";
  fs::create_directories(start);
  fs::create_directories(later);
  quillet::testing::TempHome home;
  ScopedEnv shell("SHELL", "/bin/bash");
  // The service is given this sink to report to, so the sink is declared first and is destroyed
  // after it.
  quillet::testing::RecordingEventSink events;
  terminal::TerminalService service(events);
  ASSERT_TRUE(service.CreateSession("s1", start.string(), "", "", false, ""));
  // The shell starts and changes folder in its own process, at its own pace, so each expectation
  // is polled rather than checked once.
  EXPECT_TRUE(quillet::testing::eventually([&] { return service.SessionFolder("s1") == start.string(); }));
  ASSERT_TRUE(service.WriteToSession("s1", "cd '" + later.string() + "'\n"));
  EXPECT_TRUE(quillet::testing::eventually([&] { return service.SessionFolder("s1") == later.string(); }))
      << service.SessionFolder("s1");
  // An unknown session and one that has ended both give an empty string, the same answer that
  // makes refreshFolders keep the saved folder.
  EXPECT_EQ(service.SessionFolder("unknown"), "");
  service.CloseSession("s1");
  EXPECT_TRUE(quillet::testing::eventually([&] { return service.SessionFolder("s1").empty(); }));
}

}  // namespace
}  // namespace quillet::tabs
