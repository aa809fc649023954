// Installs the guardrail files (zsh start-up files, the zsh function library, the command
// wrappers, the Claude hook script and the Codex rules) into ~/.config/quillet/guardrails.
//
// Every file is rewritten on every install, replaced whole through a temporary file and a rename
// (never written through a link, never left half-written): a file that already exists keeps its
// permission bits (a user who tightened a wrapper to 0700 keeps 0700), a new one gets 0755 when
// it is a script or program (under bin/, named *.sh, or a name without extension under hooks/)
// and 0644 otherwise. Directories are created 0755.
// Nothing in the guardrail directory is ever deleted, so files the user added there survive.
//
// Thread rule: any thread, several at once; concurrent installs write the same bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "assets/EmbeddedTree.h"
#include "core/Result.h"

namespace quillet::guardrails {

class GuardrailInstaller {
 public:
  using HomeFn = std::function<std::string()>;

  // `home` is asked on every call; "" means the home directory is unknown. `tree` is the
  // built-in guardrail tree (paths relative to its root).
  explicit GuardrailInstaller(HomeFn home, assets::EmbeddedTree tree = assets::guardrails());

  // Installs the built-in tree, parents before children in lexical order; stops at the first
  // error. Errors: "cannot find home dir: ...", "mkdir <dir>: <reason>", "open <file>: <reason>",
  // "create|write|rename <file>: <reason>"; files written before a failure stay written.
  Status extract() const;
  // The same into `dir` (created when missing).
  Status extractTo(const std::string& dir) const;

  // The same from a folder on disk (a source checkout's guardrails/). Errors as extract(), plus
  // "cannot read <full path>: <reason>" for a source file and "open <dir>: <reason>" for a
  // source folder that cannot be listed.
  Status syncFromDir(const std::string& dir) const;

  // The zsh folder of the tree launches use (guardrailDir), or "" when the home directory is
  // unknown. Does not check that it exists.
  std::string zshDir() const;

  // Permission bits for a file newly created at `relativePath` ('/'-separated, relative to the
  // guardrail directory).
  static mode_t createMode(std::string_view relativePath);

 private:
  Result<std::string> targetDir() const;

  HomeFn home_;
  assets::EmbeddedTree tree_;
};

}  // namespace quillet::guardrails
