// Whether a command the Codex app server wants to run may run. A pure function of the command
// line and its working directory: allowed, or refused with a reason shown to the user.
//
// Refused: deleting a protected system folder (the rulebook's list for Codex, narrower than the
// hook's on purpose; or `/`, a folder that holds one, or a pattern
// that can match one), deleting through an absolute path to rm or unlink (which would skip the
// Trash wrapper on PATH), and deleting without rm at all (Python's deletion functions,
// `find -delete`, `find -exec rm`). Every simple command of a compound line is judged, after
// the shells, `env`, `sudo` and the other prefixes that only run the command behind them have
// been peeled off.
#pragma once

#include <string>
#include <string_view>

namespace quillet::codex {

struct PolicyDecision {
  bool allowed = true;
  std::string reason;  // empty when allowed
};

PolicyDecision codexApplyPolicy(std::string_view command, std::string_view cwd);

// The command with its shell and `env` wrappers removed: what the user would recognise as the
// command (`/bin/bash -lc 'rm -rf build'` gives `rm -rf build`).
std::string codexExtractInner(std::string_view command);
// `sh -c 'text'` (any shell, any flag cluster holding `c`) gives `text`; anything else is
// returned unchanged.
std::string codexUnwrapShell(std::string_view command);
// `env [options] [NAME=value…] cmd args` gives `cmd args`; anything else is returned unchanged.
std::string codexUnwrapEnv(std::string_view command);

// Whether `path` (absolute) is, after lexical cleaning, one of the protected system folders or
// inside one. Text only: links are not followed.
bool codexIsSystemPath(std::string_view path);

}  // namespace quillet::codex
