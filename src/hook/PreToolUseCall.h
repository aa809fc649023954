// One call of the AI tools' pre-execution hook: the tool call as JSON on standard input, at most
// one decision as JSON on standard output.
//
// Input: {"tool_name": …, "tool_input": {…}, "cwd": …}. Output: nothing (the call goes on under
// the tool's own permission handling), a deny object, or an allow object whose updatedInput
// replaces the command (deletions rewritten into moves to the Trash). Outside a quillet session
// the hook says nothing. The workspace settings come from the environment the session set and,
// read live at every call, the setup file (so a change on the Protections screen applies at
// once).
#pragma once

#include <optional>
#include <string>

namespace quillet::hook {

struct HookInputs {
  std::string stdinText;
  bool session = false;              // QUILLET_SESSION is "1"
  std::string envWorkspace;          // QUILLET_WORKSPACE
  std::string envWorkspaceOnly;      // QUILLET_WORKSPACE_ONLY ("1" = on)
  std::string home;
  std::string processCwd;            // used when the call names no cwd
  std::string setupPath;             // for messages
  std::optional<std::string> setupText;  // the setup file, when there is one
  std::string trashMove;             // the guardrails' _trash_move helper
};

struct HookOutcome {
  int exitCode = 0;
  std::string out;  // the decision, one JSON object and a newline, or ""
  std::string err;
};

// Errors (exit status 1, nothing on standard output): "quillet: cannot read the tool call:
// invalid JSON", "quillet: cannot read <setup path>: invalid JSON".
HookOutcome runPreToolUse(const HookInputs& in);

}  // namespace quillet::hook
