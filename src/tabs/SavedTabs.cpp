/*
 * Keeps the open tabs on disk between runs, as one JSON file per tab plus an index with their
 * order. Saving checks the input, takes the lock, makes sure of the folder and replaces the file;
 * saving the layout also deletes the files of tabs it no longer lists. Loading goes the other way:
 * folder, index, then each listed tab, with problems turned into a notice. The map written_
 * mirrors the tab files, and both saving and loading fill it, so a tab saved without a folder gets
 * its last known one.
 */
#include "tabs/SavedTabs.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/EntryKind.h"
#include "platform/FileSystem.h"
#include "platform/FolderSwap.h"
#include "platform/PathOps.h"
#include "platform/RegularFile.h"

namespace quillet::tabs {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kIndexName = "index.json";
constexpr const char* kTabSuffix = ".json";
constexpr const char* kAsideSuffix = ".unreadable";
// A tab file holds one screen of at most kMaxScreenBytes, which JSON escaping can make up to six
// times longer (every escape character becomes \u001b), plus a few short fields.
constexpr std::size_t kMaxTabFileBytes = 6 * kMaxScreenBytes + 64 * 1024;
constexpr std::size_t kMaxIndexBytes = 1024 * 1024;

// Ids become file names, so neither '/' nor '.' may pass. The lambda takes unsigned char because
// isalnum is undefined for negative values, which bytes above 0x7F would be as plain char.
bool validId(const std::string& id) {
  return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
}

// Terminal output may hold bytes that are not UTF-8; with the default error handler dump() would
// throw on them, here they become U+FFFD.
std::string dumpJson(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

// Why a file was not read: it is damaged, or it comes from a newer quillet.
enum class Unread { Damaged, Newer };

// The parsed object with a version this build reads, or why not.
std::expected<Json, Unread> parseVersioned(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which the next line
  // checks.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected(Unread::Damaged);
  auto version = j.find("version");
  if (version == j.end() || !version->is_number_integer()) return std::unexpected(Unread::Damaged);
  // With kSavedTabsVersion at 1, a file of version 2 is Newer, while 0 or a negative version is
  // Damaged.
  if (version->get<int64_t>() > kSavedTabsVersion) return std::unexpected(Unread::Newer);
  if (version->get<int64_t>() < 1) return std::unexpected(Unread::Damaged);
  return j;
}

// A missing field and one of the wrong type both give "", so callers that need a value must check
// for it themselves, as tabFrom does for id and kind.
std::string stringField(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

std::expected<SavedTab, Unread> tabFrom(const Json& j, const std::string& id) {
  SavedTab tab;
  tab.id = stringField(j, "id");
  // The id inside must match the file name, so a copied or renamed file is not restored as another
  // tab. A missing id reads as "" and fails too, since load passes only valid ids.
  if (tab.id != id) return std::unexpected(Unread::Damaged);
  tab.kind = stringField(j, "kind");
  if (tab.kind != "terminal" && tab.kind != "chat") return std::unexpected(Unread::Damaged);
  tab.title = stringField(j, "title");
  tab.folder = stringField(j, "folder");
  tab.aiTool = stringField(j, "aiTool");
  tab.launch = stringField(j, "launch");
  tab.chatSessionId = stringField(j, "chatSessionId");
  tab.screen = stringField(j, "screen");
  // The read limit on the file allows for escaping, so the decoded screen is measured again
  // against the limit saveTab applies.
  if (tab.screen.size() > kMaxScreenBytes) return std::unexpected(Unread::Damaged);
  if (auto at = j.find("savedAt"); at != j.end() && at->is_number_integer()) tab.savedAt = at->get<int64_t>();
  return tab;
}

// One tab's fields, the same in its file and for the page; the screen last, as it is the bulk.
Json tabJson(const SavedTab& tab) {
  return Json{{"id", tab.id},
              {"kind", tab.kind},
              {"title", tab.title},
              {"folder", tab.folder},
              {"aiTool", tab.aiTool},
              {"launch", tab.launch},
              {"chatSessionId", tab.chatSessionId},
              {"savedAt", tab.savedAt},
              {"screen", tab.screen}};
}

}  // namespace

std::string savedTabsFolder(const std::string& home, const std::string& xdgStateHome) {
  // The XDG rule: a relative value is invalid and ignored.
  if (xdgStateHome.starts_with('/')) return xdgStateHome + "/quillet/tabs";
  // An empty result makes each save fail, while load and forget return at once without touching
  // the disk.
  if (home.empty()) return "";
  return home + "/.local/state/quillet/tabs";
}

void to_json(nlohmann::json& j, const SavedTab& tab) { j = nlohmann::json(tabJson(tab)); }

void to_json(nlohmann::json& j, const RestoredTabs& restored) {
  j = nlohmann::json{{"tabs", restored.tabs}, {"activeId", restored.activeId}, {"notice", restored.notice}};
}

SavedTabs::SavedTabs(std::string folder) : folder_(std::move(folder)) {}

// Callers hold mu_. Runs before each write, so a folder deleted while the program runs is made
// again.
Status SavedTabs::ensureFolder() {
  if (folder_.empty()) return fail("saved tabs: the home directory is unknown");
  // Both levels must be plain folders of this user: through a link the screens would land
  // wherever it points.
  const std::string parent = folder_.substr(0, folder_.rfind('/'));
  if (auto made = platform::makePrivateDirectory(parent); !made) return fail("saved tabs", made.error());
  if (auto made = platform::makePrivateDirectory(folder_); !made) return fail("saved tabs", made.error());
  return ok();
}

Status SavedTabs::saveTab(SavedTab tab) {
  if (!validId(tab.id)) return fail("invalid tab id");
  if (tab.screen.size() > kMaxScreenBytes) return fail("screen too large");
  std::lock_guard lock(mu_);
  // The page may not know the folder; the last one saved or loaded for this id is used, so an
  // empty value does not wipe it from the file.
  if (tab.folder.empty()) {
    if (auto it = written_.find(tab.id); it != written_.end()) tab.folder = it->second.folder;
  }
  if (auto status = writeTab(tab); !status) return status;
  // Only after a successful write, so that on failure the map still describes the older file left
  // on disk.
  written_[tab.id] = std::move(tab);
  return ok();
}

// The caller holds mu_ and has checked the id, which goes into the path as it is.
Status SavedTabs::writeTab(const SavedTab& tab) {
  if (auto status = ensureFolder(); !status) return status;
  Json j = tabJson(tab);
  // Added here and not in tabJson, so the copy for the page carries no version.
  j["version"] = kSavedTabsVersion;
  auto written = platform::writeFileAtomic(folder_ + "/" + tab.id + kTabSuffix, dumpJson(j), 0600);
  if (!written) return fail("saved tabs", written.error());
  return ok();
}

Status SavedTabs::saveLayout(const std::vector<std::string>& order, const std::string& activeId) {
  // A single bad id would make load reject the whole index, so nothing is written if one is found.
  for (const auto& id : order) {
    if (!validId(id)) return fail("invalid tab id");
  }
  std::lock_guard lock(mu_);
  if (auto status = ensureFolder(); !status) return status;
  Json j = {{"version", kSavedTabsVersion}, {"tabs", order}, {"activeId", activeId}};
  // The index is replaced before any tab file is deleted. If this write fails, the old index still
  // finds all its files; a crash in between leaves only unlisted files, which the next successful
  // layout save clears.
  if (auto written = platform::writeFileAtomic(folder_ + "/" + kIndexName, dumpJson(j), 0600); !written) {
    return fail("saved tabs", written.error());
  }
  // Closed tabs leave no screen behind. Set-aside files stay until the user forgets them.
  const std::set<std::string> kept(order.begin(), order.end());
  auto entries = platform::readDirectory(folder_);
  if (!entries) return ok();
  for (const auto& entry : *entries) {
    // A set-aside "ab.json.unreadable" does not end in ".json", so it is passed over here.
    if (entry.name == kIndexName || !entry.name.ends_with(kTabSuffix)) continue;
    // "ab.json" has 7 characters and the suffix 5, which leaves the id "ab".
    const std::string id = entry.name.substr(0, entry.name.size() - std::char_traits<char>::length(kTabSuffix));
    if (kept.contains(id)) continue;
    (void)platform::removeEntry(folder_ + "/" + entry.name);
    // Were the entry kept, refreshFolders could write the closed tab's file again.
    written_.erase(id);
  }
  return ok();
}

void SavedTabs::setAside(const std::string& name) {
  (void)platform::renamePath(folder_ + "/" + name, folder_ + "/" + name + kAsideSuffix);
}

// The index ends in ".json" as well, so it is renamed along with the tabs. Callers hold mu_.
void SavedTabs::setAsideAll() {
  auto entries = platform::readDirectory(folder_);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!entry.isDir && entry.name.ends_with(kTabSuffix)) setAside(entry.name);
  }
}

RestoredTabs SavedTabs::load() {
  RestoredTabs out;
  if (folder_.empty()) return out;
  std::lock_guard lock(mu_);
  const std::string parent = folder_.substr(0, folder_.rfind('/'));
  // Both levels are checked before anything is read, matching the two that ensureFolder requires
  // on saving.
  for (const auto& level : {parent, folder_}) {
    auto info = platform::entryInfo(level);
    if (!info || info->kind == platform::EntryKind::Absent) return out;  // nothing kept yet
    if (info->kind != platform::EntryKind::Directory) {
      out.notice = kNoticeLinkedFolder;
      return out;
    }
  }

  auto indexText = platform::readRegularFile(folder_ + "/" + kIndexName, kMaxIndexBytes);
  if (!indexText) {
    auto info = platform::entryInfo(folder_ + "/" + kIndexName);
    if (info && info->kind == platform::EntryKind::Absent) return out;  // no tab was ever kept
    out.notice = kNoticeUnreadable;
    return out;
  }
  auto index = parseVersioned(*indexText);
  std::vector<std::string> order;
  if (index) {
    auto tabs = index->find("tabs");
    bool good = tabs != index->end() && tabs->is_array();
    if (good) {
      for (const auto& id : *tabs) {
        if (!id.is_string() || !validId(id.get<std::string>())) good = false;
        else order.push_back(id.get<std::string>());
      }
    }
    // A bad list is turned into the same error as unparsable text, so the block below handles
    // both. Ids already collected in order are dropped by its return.
    if (!good) index = std::unexpected(Unread::Damaged);
  }
  if (!index) {
    out.notice = index.error() == Unread::Newer ? kNoticeNewer : kNoticeUnreadable;
    // Kept for a newer quillet or for a look by hand, out of the way of the next save.
    setAsideAll();
    return out;
  }

  bool someLost = false;
  for (const auto& id : order) {
    const std::string name = id + kTabSuffix;
    auto text = platform::readRegularFile(folder_ + "/" + name, kMaxTabFileBytes);
    std::expected<SavedTab, Unread> tab = std::unexpected(Unread::Damaged);
    if (text) {
      if (auto j = parseVersioned(*text); j) tab = tabFrom(*j, id);
      else tab = std::unexpected(j.error());
    }
    if (!tab) {
      // A tab closed or opened just before the end may have no file yet: nothing was lost.
      auto info = platform::entryInfo(folder_ + "/" + name);
      // For order a, b, c with no file for b, the result is a and c without a notice.
      if (info && info->kind == platform::EntryKind::Absent) continue;
      someLost = true;
      if (text) setAside(name);
      continue;
    }
    // Copied before the move below empties the tab. This lets refreshFolders and a save without a
    // folder work for restored tabs that have not been saved again yet.
    written_[id] = *tab;
    out.tabs.push_back(std::move(*tab));
  }
  // With three tabs listed and one damaged, two come back with the "some" notice; if none comes
  // back, the notice says that the tabs could not be read.
  if (someLost) out.notice = out.tabs.empty() ? kNoticeUnreadable : kNoticeSomeUnreadable;
  const std::string active = stringField(*index, "activeId");
  // The active tab may be among those left out. With a, b, c saved, c active and c damaged, b
  // becomes active as the last one restored.
  if (std::any_of(out.tabs.begin(), out.tabs.end(), [&](const SavedTab& t) { return t.id == active; })) {
    out.activeId = active;
  } else if (!out.tabs.empty()) {
    out.activeId = out.tabs.back().id;
  }
  return out;
}

Status SavedTabs::forget() {
  if (folder_.empty()) return ok();
  std::lock_guard lock(mu_);
  // Cleared first, so a later refreshFolders finds no entries and does not write the forgotten
  // screens back.
  written_.clear();
  auto info = platform::entryInfo(folder_);
  if (!info) return fail("saved tabs", info.error());
  // A link is removed itself; what it points to was never ours.
  if (info->kind == platform::EntryKind::Link) {
    if (auto removed = platform::removeEntry(folder_); !removed) return fail("saved tabs", removed.error());
    return ok();
  }
  if (info->kind != platform::EntryKind::Directory) return ok();
  auto entries = platform::readDirectory(folder_);
  if (!entries) return fail("saved tabs", entries.error());
  for (const auto& entry : *entries) {
    // Subfolders are left alone, and the folder itself stays. The first file that cannot be
    // deleted ends the loop with its error, leaving the rest in place.
    if (entry.isDir) continue;
    if (auto removed = platform::removeEntry(folder_ + "/" + entry.name); !removed) {
      return fail("saved tabs", removed.error());
    }
  }
  return ok();
}

}  // namespace quillet::tabs
