// The user's Trash as the desktop sees it, and the few file operations that putting an item back
// needs. On Linux this is the freedesktop home Trash (`files/` holds the items, `info/` one
// `<name>.trashinfo` each, written by trash-cli and by the guardrails' own fallback move); on
// macOS it is ~/.Trash with the small record folder the guardrails keep beside it.
//
// Nothing here follows a link: an item that is a link is listed and moved as the link itself,
// and an info file that is a link is not read.
#pragma once

#include <cstdint>
#include <string>

#include "core/Result.h"

namespace quillet::platform {

struct TrashFolders {
  std::string files;  // where trashed items are
  std::string info;   // where each item's record is (`<name>.trashinfo`)
};

// The Trash of the user whose home is `home`. Linux: $XDG_DATA_HOME/Trash when that is an
// absolute path, else <home>/.local/share/Trash. Empty folders when `home` is empty.
TrashFolders userTrashFolders(const std::string& home);

// The Trash folder itself: what the rm wrappers move into and what sandboxed AI tools must be
// able to write (Linux: the folder holding files/ and info/; macOS: ~/.Trash). "" when `home`
// is empty.
std::string trashFolder(const std::string& home);

// Creates the Trash folder (on Linux with files/ and info/) when missing, private to the user.
// Error: "cannot create trash folder: <reason>".
Status ensureTrashFolder(const std::string& home);

struct TrashEntryFacts {
  bool isDir = false;      // a real folder, not a link to one
  std::uint64_t size = 0;  // bytes: a folder's regular files added up, links counted as links
  std::int64_t modifiedUnix = 0;
};

// Facts about `path` without following links. Error: "stat <path>: <reason>" (errno kept in
// the error's text only; use entryExists of InstallFiles.h to tell "absent").
Result<TrashEntryFacts> trashEntryFacts(const std::string& path);

// Moves `from` to `to` only if nothing is at `to` (never overwrites, also against a racing
// writer). Errors: "rename <from>: <reason>"; a taken `to` gives "rename <from>: File exists".
// Moving between file systems copies nothing and fails with the system's reason.
Status moveNoReplace(const std::string& from, const std::string& to);

}  // namespace quillet::platform
