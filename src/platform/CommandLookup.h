// Finding a command the way a shell does: a name with a slash is taken as it is, a bare name is
// looked for in the folders of a PATH value, in order. Only a regular file this process may
// execute counts, so a folder, a file without execute permission or a device of the same name
// is passed over and the search goes on.
//
// Nothing here fails: a command found nowhere is "".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform {

// Every field has a default, so a caller names only what it sets: {.commonFolders = true}.
struct CommandSearch {
  // The PATH value whose folders are searched; an empty entry is the working folder. Absent:
  // this process's own PATH.
  std::optional<std::string> path{};
  // Then the well-known tool folders (commonBinDirs): a desktop app inherits a minimal PATH.
  bool commonFolders = false;
  // A folder passed over, however PATH spells it (links resolved): how a wrapper finds the
  // program it stands in for.
  std::string skipFolder{};
};

// The full path of command `name`, or "" when it is found nowhere (or `name` is empty).
std::string lookupCommand(std::string_view name, const CommandSearch& search = {});

}  // namespace quillet::platform
