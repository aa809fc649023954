/*
 * Sorts a path into one of four Place kinds by testing it against the lists in GuardPlaces, where
 * the first matching test in classify decides. defaultPlaces fills those lists but leaves `trash`
 * empty for the caller to set. isRoutineRewrite is a separate test that does not affect the kind.
 */
#include "guard/GuardPlaces.h"

#include "core/PathText.h"

namespace quillet::guard {

bool isWithin(std::string_view path, std::string_view root) { return isWithinPath(path, root); }

namespace {

bool matchesSystem(std::string_view path, std::string_view entry) {
  // "/lib*": /lib, /lib32, /lib64, /libx32 and whatever else a distribution puts there.
  if (entry.ends_with('*')) {
    entry.remove_suffix(1);
    return path.starts_with(entry);
  }
  return isWithin(path, entry);
}

bool withinAny(std::string_view path, const std::vector<std::string>& roots) {
  for (const auto& r : roots) {
    if (!r.empty() && isWithin(path, r)) return true;
  }
  return false;
}

}  // namespace

GuardPlaces defaultPlaces(const std::string& home, const std::string& cacheHome) {
  GuardPlaces p;
  if (!home.empty()) {
    p.userRoots.push_back(home);
    p.userScratch.push_back(home + "/.cache");
    p.userScratch.push_back(home + "/.npm");  // npm's download cache: rewritten, never the only copy
    for (const char* name : {"/.bash_history", "/.zsh_history", "/.python_history", "/.node_repl_history",
                             "/.lesshst", "/.viminfo", "/.local/state", "/.claude.json", "/.claude", "/.codex"}) {
      p.rewritten.push_back(home + name);
    }
  }
  // An empty or relative value is ignored; an absolute one is added beside ~/.cache, not instead
  // of it.
  if (cacheHome.starts_with('/')) p.userScratch.push_back(cacheHome);
  p.system = {"/etc", "/private/etc", "/System", "/Library", "/bin", "/sbin", "/boot", "/lib*", "/usr"};
  p.systemExceptions = {"/usr/local"};
  p.scratch = {"/tmp", "/var/tmp", "/dev", "/proc", "/sys", "/run"};
  return p;
}

bool isRoutineRewrite(std::string_view path, const GuardPlaces& places) {
  // Git updates its index, refs and lock files by renaming over them on every command.
  if (path.find("/.git/") != std::string_view::npos) return true;
  return withinAny(path, places.rewritten);
}

Place classify(std::string_view path, const GuardPlaces& places) {
  // Tested first, since a Trash inside the home folder would otherwise count as User.
  if (!places.trash.empty() && isWithin(path, places.trash)) return Place::Trash;
  // /usr/local/bin/x skips the system list and, by default, matches nothing below, so it ends as
  // User.
  if (!withinAny(path, places.systemExceptions)) {
    for (const auto& s : places.system) {
      if (matchesSystem(path, s)) return Place::System;
    }
  }
  // Must precede userRoots, because ~/.cache also lies inside home.
  if (withinAny(path, places.userScratch)) return Place::Scratch;
  // Must precede scratch: a workspace at /tmp/work stays User.
  if (withinAny(path, places.userRoots)) return Place::User;
  if (withinAny(path, places.scratch)) return Place::Scratch;
  return Place::User;
}

}  // namespace quillet::guard
