// Terminal-session methods of the page: thin wrappers that add what the user's setup says (the
// guardrail zsh folder, the workspace and its boundary) to the terminal service's calls.
#include "app/App.h"
#include "chat/ChatManager.h"
#include "codex/CodexManager.h"
#include "core/Home.h"
#include "core/Strings.h"
#include "platform/FileSystem.h"
#include "platform/Spawn.h"
#include "terminal/TerminalService.h"

namespace quillet {

guardrails::GuardedLaunch App::guardedLaunch() {
  if (options_.launchesWaitForGuardrails &&
      !guardrailsSettled_.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30))) {
    // Start-up is stuck: a launch never goes without the guardrail tree.
    const std::string home = homeDir();
    if (!home.empty() && !platform::isDirectory(guardrails::installedGuardrailDir(home))) putGuardrailsAside();
  }
  return {homeDir(), GetSetupWorkspace(), guardrails::workspaceOnlyFrom(GetPreference("workspaceOnly"))};
}

Status App::CreateSession(const std::string& id, const std::string& workDir) {
  return CreateSessionWithStartup(id, workDir, "");
}

Status App::CreateSessionWithStartup(const std::string& id, const std::string& workDir,
                                     const std::string& startupCommand) {
  const guardrails::GuardedLaunch launch = guardedLaunch();
  // A tab started with an AI tool's launch command runs that tool under the guard; a refusal
  // shows as a line in the tab.
  // While the boundary is on it is held to the workspace as well; a tab whose boundary cannot
  // be built does not start.
  std::shared_ptr<platform::SpawnGuard> guard;
  std::shared_ptr<const platform::LandlockRuleset> boundary;
  if (!trimSpace(startupCommand).empty()) {
    auto bounded = boundaryForTree(launch);
    if (!bounded) return fail("failed to start pty", bounded.error());
    boundary = std::move(*bounded);
    guard = guardForTree(launch.workspace, boundary, [this, id](const std::string& line) {
      events_.emitPiece("pty:output:" + id, "\r\n" + line + "\r\n");
    });
  }
  // Every tab's own `claude`, `codex` and `opencode` enter the guard through its door.
  return terminal_->CreateSession(id, workDir, GetGuardrailsZshDir(), launch.workspace, launch.workspaceOnly,
                                  startupCommand, std::move(guard), guardEntryFor(id), std::move(boundary));
}

Status App::WriteToSession(const std::string& id, const std::string& data) {
  return terminal_->WriteToSession(id, data);
}

Status App::ResizeSession(const std::string& id, int rows, int cols) {
  return terminal_->ResizeSession(id, rows, cols);
}

Status App::CloseSession(const std::string& id) {
  // A Codex or chat session shown in this tab ends with it.
  codex_->close(id);
  (void)chat_->close(id);
  terminal_->CloseSession(id);
  return ok();
}

bool App::SessionHasRunningProgram(const std::string& id) const {
  return terminal_->SessionRunsProgram(id);
}

void App::SetPtyDebug(bool on) { terminal_->SetDebug(on); }

std::string App::GetPtyDebugDir() const { return terminal_->DebugDir(); }

Status App::WriteChatMessage(const std::string& id, const std::string& text) {
  return terminal_->WriteChatMessage(id, text);
}

Result<std::string> App::RunChatParserTest(const std::string& prompt, int waitSeconds) {
  return terminal_->RunChatParserTest(prompt, waitSeconds);
}

std::vector<terminal::CommandInfo> App::GetAvailableCommands() const {
  return terminal::listSlashCommands();
}

Result<std::string> App::GetCommandContent(const std::string& name) const {
  return terminal::readSlashCommand(name);
}


}  // namespace quillet
