#include "guard/Boundary.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "guard/GuardPlaces.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"

namespace quillet::guard {

namespace {

using Kind = WritablePlace::Kind;

// What the Claude CLI takes for a fresh configuration: it fills the file in on its first run.
constexpr std::string_view kEmptyClaudeConfig = "{}\n";

}  // namespace

std::vector<WritablePlace> writablePlaces(const BoundaryInputs& in) {
  std::vector<WritablePlace> rows;
  auto add = [&](Kind kind, std::string path, bool prepare = false, std::string_view initial = {}) {
    if (kind != Kind::TabTerminal) {
      if (!path.starts_with('/')) return;
      if (std::ranges::any_of(rows, [&](const WritablePlace& r) { return r.path == path; })) return;
    }
    rows.push_back({kind, std::move(path), prepare, initial});
  };
  // A place named by the environment that is or holds the home folder ($TMPDIR=~, or /) would
  // open the home folder whole: it is left out. The system's own scratch folders stay even for
  // a home inside one of them (a home of /tmp is scratch already).
  auto addNamed = [&](const std::string& path, bool prepare = false) {
    if (!in.home.empty() && isWithin(in.home, path)) return;
    add(Kind::Folder, path, prepare);
  };
  // Scratch: every program's temporary files, and shared memory (POSIX semaphores of Python's
  // multiprocessing live in /dev/shm).
  add(Kind::Folder, "/tmp");
  add(Kind::Folder, "/var/tmp");
  addNamed(in.tmpDir);
  add(Kind::Folder, "/dev/shm");
  // Output nobody keeps, and the terminal the tool talks to.
  add(Kind::File, "/dev/null");
  add(Kind::File, "/dev/tty");
  add(Kind::TabTerminal, "");
  addNamed(in.trash, true);
  if (!in.home.empty()) {
    const std::string& h = in.home;
    add(Kind::Folder, h + "/.claude", true);
    add(Kind::File, h + "/.claude.json", true, kEmptyClaudeConfig);
    add(Kind::Folder, h + "/.codex", true);
    // The third assistant keeps the XDG layout; its places are its own name in each.
    add(Kind::Folder, h + "/.config/opencode", true);
    add(Kind::Folder, h + "/.local/share/opencode", true);
    add(Kind::Folder, h + "/.local/state/opencode", true);
    addNamed(in.cacheHome.starts_with('/') ? in.cacheHome : h + "/.cache", true);
    add(Kind::Folder, h + "/.npm", true);
  }
  return rows;
}

std::vector<std::string> shownPlaces(const std::vector<WritablePlace>& places, const std::string& home) {
  std::vector<std::string> out;
  for (const auto& place : places) {
    if (place.kind == Kind::TabTerminal) {
      out.emplace_back("the tab's terminal");
    } else if (!home.empty() && isWithin(place.path, home)) {
      out.push_back("~" + place.path.substr(home.size()));
    } else {
      out.push_back(place.path);
    }
  }
  return out;
}

Result<platform::LandlockRuleset> buildBoundary(const std::string& workspace,
                                                const std::vector<WritablePlace>& places) {
  std::vector<std::string> writable;
  if (!workspace.empty()) writable.push_back(workspace);
  for (const auto& place : places) {
    if (place.kind == Kind::TabTerminal) continue;
    if (place.prepare) {
      // Best effort: a place that cannot be made is skipped by the ruleset like any missing one.
      if (place.kind == Kind::Folder) {
        // A folder that exists keeps its mode; a new one (and new parents) is the user's only.
        (void)platform::makeDirectories(place.path, 0700);
      } else {
        (void)platform::createFileExclusive(place.path, place.initial, 0600);
      }
    }
    writable.push_back(place.path);
  }
  return platform::LandlockRuleset::build(std::move(writable));
}

void to_json(nlohmann::json& j, const BoundaryInfo& info) {
  j = {{"places", info.places}, {"unavailable", info.unavailable}, {"shortfall", info.shortfall}};
}

}  // namespace quillet::guard
