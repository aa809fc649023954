// What the guardrails moved to the Trash, listed for the page and put back on request.
//
// Items come from the platform's Trash folders (platform/Trash.h): each entry of the files folder
// is one item, its record in the info folder says where it came from and when. An item without a
// readable record is still listed, with an unknown origin, and cannot be put back automatically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Result.h"
#include "platform/Trash.h"

namespace quillet::trash {

struct TrashedItem {
  std::string name;          // the name it had where it came from
  std::string originalPath;  // "" when the origin is unknown
  std::string removedAt;     // local time "YYYY-MM-DDThh:mm:ss", "" when unknown
  std::uint64_t size = 0;    // bytes; a folder's files added up
  bool isDir = false;
  std::string id;            // the entry's name in the Trash, what RestoreTrashedItem takes
};

void to_json(nlohmann::json& j, const TrashedItem& item);

// One record's two facts. `path` is absolute and decoded; `deletionDate` is "" when the record
// has none in the expected form.
struct TrashRecord {
  std::string path;
  std::string deletionDate;
};

// Reads a record ("[Trash Info]", "Path=…" percent-encoded, "DeletionDate=…"). Nothing when the
// group or an absolute, decodable path is missing.
std::optional<TrashRecord> parseTrashRecord(std::string_view text);

// "%2F"-style decoding; nothing for a malformed escape or a decoded NUL.
std::optional<std::string> percentDecode(std::string_view text);

// The name a put-back item takes when its own is taken: "<name> (restored)" for attempt 1,
// "<name> (restored N)" for attempt N ≥ 2.
std::string restoredName(const std::string& name, int attempt);

class TrashedItems {
 public:
  explicit TrashedItems(platform::TrashFolders folders);

  // Every item, those that came from inside `workspace` first, then newest first (unknown dates
  // last). An absent Trash is an empty list. Error: "cannot read the Trash: <cause>".
  Result<std::vector<TrashedItem>> list(const std::string& workspace) const;

  // Moves the item back where it came from, re-creating missing parent folders; when that place
  // is taken the item goes beside it under restoredName(). The record is removed only after the
  // move. Result: the path it now has.
  // Errors: "unknown Trash item: <id>", "no longer in the Trash: <name>",
  // "cannot put back <name>: where it came from is unknown", "cannot put back <name>: <cause>".
  Result<std::string> restore(const std::string& id) const;

 private:
  std::optional<TrashRecord> recordOf(const std::string& id) const;

  platform::TrashFolders folders_;
};

}  // namespace quillet::trash
