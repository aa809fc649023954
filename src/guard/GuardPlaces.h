// Where a path falls for the guard: the Trash (nothing in it may be removed or replaced from a
// guarded tree), a protected system location (refused), a scratch place whose churn is nobody's
// loss (temporary and cache folders, /proc, /dev), or a user's place (a copy is kept first).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::guard {

enum class Place { Trash, System, Scratch, User };

struct GuardPlaces {
  std::string trash;                    // the Trash folder (holding files/ and info/)
  std::vector<std::string> userRoots;   // home, workspace: user places even inside a scratch root
  std::vector<std::string> userScratch; // inside a user root but still scratch (~/.cache)
  std::vector<std::string> system;      // protected; "/lib*" style entries match by prefix
  std::vector<std::string> systemExceptions;  // inside a protected root but not protected (/usr/local)
  std::vector<std::string> scratch;     // /tmp, /var/tmp, /dev, /proc, /sys, /run
  // Files programs rewrite whole many times a session (shell histories, the AI tools' own
  // state): replacing or emptying them is not kept, removing them still is.
  std::vector<std::string> rewritten;
};

// The places for a user whose home is `home` (the system list of the guardrail wrappers with
// the Linux additions; `cacheHome` is $XDG_CACHE_HOME or "").
GuardPlaces defaultPlaces(const std::string& home, const std::string& cacheHome);

// `path` must be absolute and free of "." and ".." elements.
Place classify(std::string_view path, const GuardPlaces& places);

// Whether replacing or emptying `path` is a program's routine rewrite of its own state (the
// `rewritten` places, and anything inside a repository's .git folder), not worth a copy.
bool isRoutineRewrite(std::string_view path, const GuardPlaces& places);

// Whether `path` is `root` or inside it (element-wise: /home/ab is not inside /home/a).
bool isWithin(std::string_view path, std::string_view root);

}  // namespace quillet::guard
