// The workspace boundary of an AI tool's process tree: the one table of places the tools may
// write to besides the workspace, and the kernel ruleset made of the workspace and that table.
//
// The table comes from what the real command-line tools write in a session: the Claude CLI
// keeps its state in ~/.claude and ~/.claude.json (it writes the latter through a lock folder
// and a temporary file beside it in the home folder, and falls back to writing the file in place
// when those are refused, so the file alone is enough and the home folder stays closed), its
// scratch in /tmp/claude-<uid>, and opens /dev/null and /dev/tty for writing; the Codex CLI keeps
// everything in ~/.codex and its scratch in /tmp. Package managers the tools start keep their
// downloads in ~/.cache and ~/.npm. The Trash is where the guardrails move what they remove.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/Result.h"
#include "platform/Landlock.h"

namespace quillet::guard {

// One place an AI tool may write to besides its workspace.
struct WritablePlace {
  enum class Kind {
    Folder,       // the folder and everything inside it
    File,         // one file, written in place
    TabTerminal,  // the terminal of the tab the tool runs in: known only at its start (no path)
  };
  Kind kind = Kind::Folder;
  std::string path;  // absolute; "" for TabTerminal
  // Made before the start when missing: under the boundary the tool could not make it itself
  // (its parent is closed). Folders are made private to the user; a file gets `initial`.
  bool prepare = false;
  std::string_view initial;
};

struct BoundaryInputs {
  std::string home;       // "" when unknown: no place inside it
  std::string tmpDir;     // $TMPDIR, "" when unset
  std::string cacheHome;  // $XDG_CACHE_HOME, "" when unset
  std::string trash;      // the Trash folder (platform::trashFolder), "" when unknown
};

// The table for this user. A place named by the environment that is or holds the home folder
// (a $TMPDIR of "~" or "/") is left out, so the environment never opens the home folder whole;
// the system's scratch folders (/tmp, /var/tmp, /dev/shm) are always in.
std::vector<WritablePlace> writablePlaces(const BoundaryInputs& in);

// The places as a person reads them, in table order: inside the home folder as "~/…", the tab's
// terminal as "the tab's terminal".
std::vector<std::string> shownPlaces(const std::vector<WritablePlace>& places, const std::string& home);

// Makes the missing prepared places, then the ruleset: `workspace` and `places` writable,
// everything else only readable and runnable. A place that cannot be prepared is left out (the
// tool may manage without it); a ruleset that cannot be built is an error ("Landlock is not
// available: <reason>", "landlock rule <path>: <reason>", "landlock: <reason>").
Result<platform::LandlockRuleset> buildBoundary(const std::string& workspace,
                                                const std::vector<WritablePlace>& places);

// What the Protections page is told about the boundary.
struct BoundaryInfo {
  std::vector<std::string> places;  // shownPlaces of this user's table
  std::string unavailable;          // why this system cannot enforce it; "" when it can
  std::string shortfall;            // what this system's Landlock lacks (landlockShortfall)
};

void to_json(nlohmann::json& j, const BoundaryInfo& info);

}  // namespace quillet::guard
