// Codex app-server methods of the page: the server's command, folder, environment, guard and
// boundary come from the user's setup; the Codex manager does the rest.
#include <cstdio>

#include "aitools/CodexCli.h"
#include "app/App.h"
#include "codex/CodexManager.h"
#include "core/Home.h"
#include "guardrails/Paths.h"
#include "platform/CommandEnv.h"
#include "platform/CommandLookup.h"
#include "platform/Trash.h"

namespace quillet {

Status App::CreateCodexSession(const std::string& id, const std::string& workDir) {
  const std::string program = platform::lookupCommand(aitools::codex::kCommand, {.commonFolders = true});
  if (program.empty()) return fail("codex not found: exec: \"codex\": executable file not found in $PATH");

  const guardrails::GuardedLaunch launch = guardedLaunch();
  const std::string& home = launch.home;
  const std::string& workspace = launch.workspace;
  // The sandbox can only open the Trash to the wrappers when the folder already exists.
  if (!home.empty()) (void)platform::ensureTrashFolder(home);

  codex::CodexSessionOptions options;
  options.id = id;
  options.command.argv = {program};
  for (auto arg : aitools::codex::kAppServerArgs) options.command.argv.emplace_back(arg);
  options.command.workDir = workDir.empty() ? home : workDir;
  options.workspace = workspace.empty() ? options.command.workDir : workspace;
  options.workspaceOnly = launch.workspaceOnly;
  auto boundary = boundaryForTree(launch);
  if (!boundary) return std::unexpected(boundary.error());
  options.command.boundary = std::move(*boundary);
  // The session's text shows in its tab; a refusal joins it as a line of its own.
  options.command.guard = guardForTree(options.workspace, options.command.boundary, [this, id](const std::string& line) {
    logLine("codex " + id + ": " + line);
    events_.emitPiece("pty:output:" + id, "\r\n" + line + "\r\n");
  });
  // Every command the server runs finds the guardrail wrappers first and knows it is inside a
  // quillet session, so `rm` moves to the Trash.
  options.command.env =
      guardrails::withGuardVariables(guardrails::buildGuardedEnv(processEnv(), launch), options.command.guard != nullptr);

  return codex_->create(std::move(options));
}

Status App::SendCodexMessage(const std::string& id, const std::string& text) { return codex_->send(id, text); }

Status App::InterruptCodex(const std::string& id) { return codex_->interrupt(id); }

void App::CloseCodexSession(const std::string& id) { codex_->close(id); }

}  // namespace quillet
