// The tabs kept for the next start: per tab its kind, title, folder, the AI tool it launched and
// what it last showed (colours included, as the page's terminal serialised it), plus the order
// of the tabs and which one was active.
//
// On disk, in a private folder (0700, never a link): one file per tab, `<id>.json`, and
// `index.json` with the order and the active tab. Every file is 0600, carries a `version`, and is
// replaced whole (temporary file, rename), so a crash or a full disk leaves the previous good
// file. A file that cannot be read (truncated, corrupted, written by a newer quillet) is set
// aside as `<name>.unreadable`, never loaded and never removed by a later save; when it is the
// index, every tab file goes aside with it.
//
// The screens are the user's own: they are written here and read back by the page, nothing else.
//
// Thread rules: every method from any thread; writes are serialised by one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::tabs {

// $XDG_STATE_HOME/quillet/tabs when XDG_STATE_HOME is an absolute path, else
// <home>/.local/state/quillet/tabs; "" when neither is known.
std::string savedTabsFolder(const std::string& home, const std::string& xdgStateHome);

// What one tab showed fits in this much: the page keeps the last 5,000 lines and fewer when
// they would be larger, and a bigger screen is refused rather than cut mid-sequence.
inline constexpr std::size_t kMaxScreenBytes = 2 * 1024 * 1024;

// The version of the files written here; files of a later version are not read.
inline constexpr int kSavedTabsVersion = 1;

struct SavedTab {
  std::string id;             // the tab's id, also its session id: letters, digits, '-', '_'
  std::string kind;           // "terminal" or "chat"
  std::string title;
  std::string folder;         // the folder its shell was in; "" when unknown
  std::string aiTool;         // "claude", "codex", "opencode" or "" for a plain shell
  std::string launch;         // the start-up command the tab was opened with, "" for none
  std::string chatSessionId;  // the AI tool's own conversation id, when it reported one
  std::string screen;         // what the terminal showed, as terminal output
  int64_t savedAt = 0;        // milliseconds since the epoch
};

void to_json(nlohmann::json& j, const SavedTab& tab);

struct RestoredTabs {
  std::vector<SavedTab> tabs;  // in the saved order
  std::string activeId;        // one of the tabs' ids, or ""
  std::string notice;          // "" when everything kept came back
};

void to_json(nlohmann::json& j, const RestoredTabs& restored);

// The notices the page shows once at start.
inline constexpr const char* kNoticeUnreadable =
    "Your saved tabs could not be read, so quillet started with a fresh tab.";
inline constexpr const char* kNoticeNewer =
    "Your saved tabs were written by a newer version of quillet, so quillet started with a fresh tab.";
inline constexpr const char* kNoticeSomeUnreadable = "Some of your saved tabs could not be read and were left out.";
inline constexpr const char* kNoticeLinkedFolder =
    "quillet did not restore your tabs: their folder is a link to another place. Tabs are not kept until it is a plain folder.";

class SavedTabs {
 public:
  // `folder` as savedTabsFolder() gives it; "" keeps nothing (every save fails).
  explicit SavedTabs(std::string folder);

  const std::string& folder() const { return folder_; }

  // Writes the tab's file. `tab.folder` "" keeps the folder saved before for that tab (its shell
  // may have ended). Errors: "invalid tab id", "screen too large", "saved tabs: <cause>".
  Status saveTab(SavedTab tab);
  // Writes the order and the active tab, then removes the files of tabs no longer listed.
  Status saveLayout(const std::vector<std::string>& order, const std::string& activeId);
  // Rewrites the tabs whose folder `folderOf(id)` now reports differently (at quit: a `cd` that
  // printed nothing since the last save still counts).
  template <class FolderOf>
  void refreshFolders(FolderOf folderOf);

  // What the last run kept. Never fails: whatever could not be read becomes the notice.
  RestoredTabs load();
  // Deletes every file of the folder (set-aside ones too).
  Status forget();

 private:
  Status ensureFolder();
  Status writeTab(const SavedTab& tab);
  void setAside(const std::string& name);
  // Every tab file and the index: without a readable order none of them is restored, yet none
  // may be lost or overwritten.
  void setAsideAll();

  const std::string folder_;
  std::mutex mu_;
  std::map<std::string, SavedTab> written_;  // what each tab's file holds now
};

template <class FolderOf>
void SavedTabs::refreshFolders(FolderOf folderOf) {
  std::vector<SavedTab> changed;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, tab] : written_) {
      std::string now = folderOf(id);
      if (!now.empty() && now != tab.folder) {
        changed.push_back(tab);
        changed.back().folder = std::move(now);
      }
    }
  }
  for (auto& tab : changed) (void)saveTab(std::move(tab));
}

}  // namespace quillet::tabs
