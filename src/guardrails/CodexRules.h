// Installs quillet's rules for the Codex CLI: the rules file ~/.codex/rules/quillet-safety.rules
// (forbids the ways around the Trash wrappers) and the user's Trash folder among the sandbox's
// writable roots in ~/.codex/config.toml, so the rm wrapper can move things there from inside
// the sandbox.
//
// config.toml belongs to the user and is edited as text, never parsed and re-written: every
// other line stays byte for byte. It is replaced through a temporary file and a rename, keeping
// its permission bits and any symbolic link.
//
// Thread rule: any thread, several at once; one process-wide lock serialises the edits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace quillet::guardrails {

class CodexRules {
 public:
  using HomeFn = std::function<std::string()>;
  // The value of one preference of the setup state, "" when unset.
  using PreferenceFn = std::function<std::string(const std::string& key)>;

  // Both are asked on every call; home "" means the home directory is unknown.
  CodexRules(HomeFn home, PreferenceFn preference);

  // Installs the rules file and the sandbox entry, unless the preference "codexGuardrail" is
  // "false". Errors: "cannot find home dir: ...", "cannot create codex rules dir: ...", the
  // rules file write's own error, or ensureTrashWritable's. A failed config edit leaves the
  // rules file installed.
  Status ensure() const;

  // Deletes ~/.codex/rules/quillet-safety.rules. Always succeeds: a missing home or file is fine.
  // The sandbox entry stays.
  Status remove() const;

  // Puts the user's Trash folder (platform::userTrashDir) among the writable roots of [sandbox_workspace_write] in
  // <home>/.codex/config.toml (created when missing). Error: "cannot read codex config: ...", or
  // the write's own error.
  static Status ensureTrashWritable(const std::string& home);

  // The edit itself: `text` with `trashPath` added, or nullopt when nothing is to be changed
  // (the path is already there, or the list is written in a form we do not touch).
  static std::optional<std::string> withTrashWritable(std::string_view text, const std::string& trashPath);

  // `text` as a TOML basic string: double quotes, backslash escapes for '"', '\' and control
  // characters.
  static std::string quoted(std::string_view text);

  // <home>/.codex/rules/quillet-safety.rules
  static std::string rulesPath(const std::string& home);

 private:
  HomeFn home_;
  PreferenceFn preference_;
};

}  // namespace quillet::guardrails
