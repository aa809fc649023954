// Registers quillet's pre-execution hook with the Claude CLI, in the user's own settings file
// ~/.claude/settings.json, for the Bash tool and every tool that edits a file (Write, Edit,
// MultiEdit, NotebookEdit).
//
// The settings file belongs to the user: every other member and every other hook is kept, and a
// file we cannot read as a JSON object is never replaced (the registration is skipped with an
// error instead, so the user's settings stay as they were). The file is replaced whole through a
// temporary file and a rename; an existing file keeps its permission bits (it may hold keys) and
// a symbolic link keeps pointing where it did (the target is rewritten).
//
// Thread rule: any thread, several at once; one process-wide lock serialises the rewrites.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::guardrails {

class HookConfig {
 public:
  using HomeFn = std::function<std::string()>;

  // `home` is asked on every call; "" means the home directory is unknown.
  explicit HookConfig(HomeFn home);

  // Merges the registration into ~/.claude/settings.json; idempotent.
  // Errors: "cannot find home dir: ...", "cannot read claude settings: ...", "cannot register
  // hook: <path> is not valid JSON (...)" / "... does not hold a JSON object", "cannot create
  // .claude dir: ...", or the write's own error.
  Status ensure() const;

  // <home>/.config/quillet/guardrails/hooks/pre-tool-use (a program of ours; it replaced the
  // earlier pre-tool-use.sh, whose registration withRegistration replaces in place)
  static std::string hookProgramPath(const std::string& home);

  // `settings` with the registration for `command` in hooks.PreToolUse: an existing quillet
  // entry is replaced in place, otherwise the entry is appended; all else is left as it was.
  static nlohmann::json withRegistration(nlohmann::json settings, const std::string& command);

 private:
  HomeFn home_;
};

}  // namespace quillet::guardrails
