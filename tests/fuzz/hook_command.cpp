// The pre-execution hook: the tool call the AI tool sends on standard input, and the shell
// command inside it read with the shell grammar and judged under the rulebook. The input is tried
// both as a whole tool call and as a bare command line.
#include <cstdint>
#include <string>

#include "hook/CommandJudge.h"
#include "hook/PreToolUseCall.h"
#include "shellparse/ShellSyntax.h"
#include "FuzzSupport.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string home = fuzz::privateHome();
  static const std::string workspace = home + "/workspace";
  const std::string text(reinterpret_cast<const char*>(data), size);

  (void)shellparse::parseScript(text);

  hook::JudgeSettings settings;
  settings.home = home;
  settings.workspace = workspace;
  settings.boundaryOn = (size % 2) == 0;
  settings.trashMove = home + "/.quillet/guardrails/bin/_trash_move";
  (void)hook::judgeCommand(text, workspace, settings);
  (void)hook::judgeFileEdit(text, workspace, settings);

  hook::HookInputs in;
  in.stdinText = text;
  in.session = true;
  in.envWorkspace = workspace;
  in.envWorkspaceOnly = settings.boundaryOn ? "1" : "0";
  in.home = home;
  in.processCwd = workspace;
  in.setupPath = home + "/.config/quillet/setup.json";
  in.trashMove = settings.trashMove;
  (void)hook::runPreToolUse(in);
  return 0;
}
