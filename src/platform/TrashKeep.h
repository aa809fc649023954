// Keeping a copy of a file in the freedesktop Trash before something destroys it: facts about a
// file (with its birth time), reserving an entry with its `.trashinfo` record, and putting the
// bytes there — a hard link when the Trash is on the same file system (no data copied), else a
// copy (a reflink where the file system offers one), always a copy before a truncation.
//
// Nothing here follows a link in the last component: a link is kept as the link itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/Result.h"
#include "platform/Trash.h"

namespace quillet::platform {

struct FileFacts {
  bool isDir = false;
  bool isRegular = false;
  std::uint64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  std::uint64_t links = 1;  // names the file has
  // Birth time in nanoseconds since the epoch; nothing where the file system keeps none.
  std::optional<std::int64_t> bornNs;
};

// Facts about `path` without following a final link; nothing when nothing is there.
// Error: "stat <path>: <reason>".
Result<std::optional<FileFacts>> fileFacts(const std::string& path);
// The same for an open descriptor. Error: "stat: <reason>".
Result<FileFacts> fileFactsOf(int fd);

// Real time in nanoseconds, for comparing with birth times. A file made before this moment
// has a birth time at or before it; one made a moment after may still carry a slightly earlier
// stamp (file systems stamp with a clock that lags by up to a tick), which only ever makes a
// new file look older — kept, never lost.
std::int64_t fileClockNowNs();

// Reserves a fresh name in the Trash for an item that was at `originalPath` and writes its
// record (created exclusively: another mover cannot take the same name). Tries the item's own
// name, then "<name>_<seconds>", then "<name>_<seconds>_<n>". Result: the entry's name.
// Error: "cannot write to the Trash: <reason>".
Result<std::string> reserveTrashEntry(const TrashFolders& trash, const std::string& originalPath);

// Rewrites an entry's record for a new original path (after entries were merged).
Status rewriteTrashRecord(const TrashFolders& trash, const std::string& name, const std::string& originalPath);

// Removes an entry's record (and, with `withItem`, the item; only an empty folder or a file).
void dropTrashEntry(const TrashFolders& trash, const std::string& name, bool withItem);

// Puts `from` at `to` (which must not exist): a hard link unless `copy` is set or the two are
// on different file systems, else a copy of at most `limit` bytes (larger: refused).
// Errors: "<reason>" of the link or copy, "larger than <limit> bytes".
Status keepFileAt(const std::string& from, const std::string& to, bool copy, std::uint64_t limit);
// The same from an open descriptor (always a copy).
Status keepOpenFileAt(int fromFd, const std::string& to, std::uint64_t limit);

// Whether `path` is a folder with nothing in it (false when it cannot be read).
bool folderIsEmpty(const std::string& path);

// Creates folder `path` with `mode` unless a folder is already there. Error: "<reason>".
Status ensureFolderLike(const std::string& path, mode_t mode);

}  // namespace quillet::platform
