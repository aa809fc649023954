// The command policy the Codex app server's command approvals are judged by: the command as the
// server sends it, unwrapped from its shell and env prefixes, and the paths it names.
#include <cstdint>
#include <string>

#include "codex/CommandPolicy.h"
#include "codex/ShellWords.h"
#include "FuzzSupport.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string cwd = fuzz::privateHome() + "/workspace";
  const std::string_view command(reinterpret_cast<const char*>(data), size);
  (void)codex::codexApplyPolicy(command, cwd);
  (void)codex::codexExtractInner(command);
  (void)codex::codexUnwrapShell(command);
  (void)codex::codexUnwrapEnv(command);
  (void)codex::codexIsSystemPath(command);
  (void)codex::splitCommandLine(command);
  return 0;
}
