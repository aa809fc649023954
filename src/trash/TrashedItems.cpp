/*
 * Pairs each entry of the Trash's files folder with the record of the same name in the info
 * folder, and uses that record to label, sort and put back items. Both list() and restore() get it
 * through recordOf(), which limits the size read and hands the text to the parser; a record that
 * fails a check counts as no record. Nothing is cached, so each call looks at the disk afresh, and
 * restore() checks again that the item is still there.
 */
#include "trash/TrashedItems.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/Strings.h"
#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"
#include "platform/PathOps.h"
#include "platform/RegularFile.h"

namespace quillet::trash {

namespace {

constexpr std::string_view kRecordSuffix = ".trashinfo";
// A record is a few lines; anything bigger is not one and is not read into memory.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// Beyond this many "(restored N)" names something is wrong with the folder; stop trying.
constexpr int kMaxRestoreAttempts = 1000;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tests the shape, not the calendar. Fixed width with the largest unit first is what lets list()
// sort dates by comparing them as plain strings.
bool isDeletionDate(std::string_view s) {
  // YYYY-MM-DDThh:mm:ss
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  }
  return true;
}

// One path element that names an entry of the Trash, nothing that could leave it.
bool isEntryName(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// Compares whole path elements: with folder "/home/a", the path "/home/a/x" is inside and
// "/home/ab" is not. An empty folder or "/" counts as holding nothing, so neither puts items first
// in the list.
bool isWithin(const std::string& path, const std::string& folder) {
  if (folder.empty() || folder == "/") return false;
  std::string base = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

// An absolute path with no "." or ".." element, so putting back can only go where it says.
bool isPlainAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace

void to_json(nlohmann::json& j, const TrashedItem& item) {
  j = nlohmann::json{{"name", item.name},       {"originalPath", item.originalPath},
                     {"removedAt", item.removedAt}, {"size", item.size},
                     {"isDir", item.isDir},     {"id", item.id}};
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: in "a%2" the sign is at 1 and 1 + 2 reaches the size 3, so the
    // text is refused, while "a%2F" has size 4 and gives "a/".
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::optional<TrashRecord> parseTrashRecord(std::string_view text) {
  bool inGroup = false, sawGroup = false;
  std::optional<std::string> path;
  std::string date;
  for (std::string_view line : splitString(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Another group's header switches this off again, so its keys are skipped; sawGroup
      // remembers that the right group appeared at all.
      inGroup = line == "[Trash Info]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    // The first Path decides: later ones are ignored, but if the first cannot be decoded the whole
    // record is refused. A malformed date is merely passed over, and a later well-formed one can
    // still fill it.
    if (key == "Path" && !path) {
      path = percentDecode(value);
      if (!path) return std::nullopt;
    } else if (key == "DeletionDate" && date.empty() && isDeletionDate(value)) {
      date = value;
    }
  }
  if (!sawGroup || !path || !isPlainAbsolute(*path)) return std::nullopt;
  return TrashRecord{*path, date};
}

std::string restoredName(const std::string& name, int attempt) {
  if (attempt <= 1) return name + " (restored)";
  return name + " (restored " + std::to_string(attempt) + ")";
}

TrashedItems::TrashedItems(platform::TrashFolders folders) : folders_(std::move(folders)) {}

std::optional<TrashRecord> TrashedItems::recordOf(const std::string& id) const {
  auto text = platform::readRegularFile(folders_.info + "/" + id + std::string(kRecordSuffix), kMaxRecordBytes);
  if (!text) return std::nullopt;
  return parseTrashRecord(*text);
}

Result<std::vector<TrashedItem>> TrashedItems::list(const std::string& workspace) const {
  std::vector<TrashedItem> items;
  if (folders_.files.empty()) return items;
  auto exists = platform::checkExists(folders_.files);
  if (!exists) return fail("cannot read the Trash", exists.error());
  if (!*exists) return items;
  auto entries = platform::readDirectory(folders_.files);
  if (!entries) return fail("cannot read the Trash", entries.error());
  for (const auto& entry : *entries) {
    auto facts = platform::trashEntryFacts(folders_.files + "/" + entry.name);
    if (!facts) continue;  // gone since the folder was read
    TrashedItem item;
    item.id = entry.name;
    item.name = entry.name;
    item.isDir = facts->isDir;
    item.size = facts->size;
    if (auto record = recordOf(entry.name)) {
      item.originalPath = record->path;
      item.removedAt = record->deletionDate;
      // A path ending in "/" has an empty file name; the item then keeps its entry name.
      auto base = std::filesystem::path(record->path).filename().string();
      if (!base.empty()) item.name = base;
    }
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(), [&](const TrashedItem& a, const TrashedItem& b) {
    // An item of unknown origin has an empty path, which is inside no workspace, so it falls into
    // the second group.
    bool aIn = isWithin(a.originalPath, workspace), bIn = isWithin(b.originalPath, workspace);
    if (aIn != bIn) return aIn;
    if (a.removedAt != b.removedAt) return a.removedAt > b.removedAt;  // "" sorts last
    return a.name < b.name;
  });
  return items;
}

Result<std::string> TrashedItems::restore(const std::string& id) const {
  // The id is checked before it is joined to a folder path, so "../x" or "a/b" is turned away
  // without touching the disk.
  if (!isEntryName(id) || folders_.files.empty()) return fail("unknown Trash item: " + id);
  const std::string from = folders_.files + "/" + id;
  if (!platform::entryExists(from)) return fail("no longer in the Trash: " + id);
  auto record = recordOf(id);
  if (!record) return fail("cannot put back " + id + ": where it came from is unknown");

  std::filesystem::path original(record->path);
  const std::string name = original.filename().string();
  const std::string parent = original.parent_path().string();
  if (auto made = platform::makeDirectories(parent); !made) return fail("cannot put back " + name, made.error());

  std::string to = record->path;
  for (int attempt = 1;; ++attempt) {
    // The move itself finds out whether the place is free, so there is no gap between a check and
    // the move. A failure is sorted out afterwards: source gone, target absent (so the cause is
    // something else), or name taken, which leads to the next name. For "/w/a.txt" the tries are
    // that path, "/w/a.txt (restored)", then "/w/a.txt (restored 2)".
    auto moved = platform::moveNoReplace(from, to);
    if (moved) break;
    if (!platform::entryExists(from)) return fail("no longer in the Trash: " + name);
    // Attempt 1 uses the original path, so attempt 1001 is the one that tries "(restored 1000)"
    // and gives up if that is taken too.
    if (!platform::entryExists(to) || attempt > kMaxRestoreAttempts) {
      return fail("cannot put back " + name, moved.error());
    }
    to = (original.parent_path() / restoredName(name, attempt)).string();
  }
  // The item is back; a record left behind would only list a ghost, so a failure here is ignored.
  (void)platform::removeFile(folders_.info + "/" + id + std::string(kRecordSuffix));
  return to;
}

}  // namespace quillet::trash
