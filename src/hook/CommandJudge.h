// The AI tools' pre-execution hook's judgement of one shell command or one file edit, under the
// guardrails' rulebook.
//
// The command is read with the shell grammar and every simple command in it is judged — also the
// ones run by `bash -c`, `eval`, `xargs`, `find -exec`, `sudo`, `env` and the other prefixes —
// after following `cd`, earlier assignments, `~`, `$HOME`, `$PWD` and patterns against the file
// system. Outcomes:
//   - deny, with the reason the AI tool is shown: a deletion or write at a protected location, a
//     write or deletion outside the workspace while the boundary is on, a deletion the Trash
//     cannot take (find -delete, xargs rm, interpreter deletion calls, git discards, an absolute
//     rm inside a longer command), or a command it cannot read;
//   - rewrite: a command that is one plain deletion becomes a move of its operands to the Trash;
//   - none: the command runs as written (a bare `rm` inside a longer command reaches the Trash
//     wrapper first on PATH).
//
// Reads the file system (link resolution, patterns); writes nothing.
#pragma once

#include <string>
#include <string_view>

namespace quillet::hook {

struct JudgeSettings {
  std::string home;
  std::string workspace;     // "" = none known
  bool boundaryOn = false;   // writes and deletions outside `workspace` are refused
  std::string trashMove;     // absolute path of the guardrails' _trash_move helper
};

struct Decision {
  enum class Kind { None, Rewrite, Deny };
  Kind kind = Kind::None;
  std::string reason;   // shown to the AI tool (Rewrite and Deny)
  std::string command;  // the replacement (Rewrite)
};

// `cwd` is absolute: where the command starts.
Decision judgeCommand(std::string_view command, const std::string& cwd, const JudgeSettings& settings);

// A file the Write/Edit/MultiEdit/NotebookEdit tools would change; relative to `cwd`.
Decision judgeFileEdit(std::string_view path, const std::string& cwd, const JudgeSettings& settings);

}  // namespace quillet::hook
