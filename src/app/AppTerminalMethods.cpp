// Terminal-session methods of the page: thin wrappers that add what the user's setup says (the
// guardrail zsh folder, the workspace and its boundary) to the terminal service's calls.
#include "app/App.h"
#include "terminal/TerminalService.h"

namespace quillet {

Status App::CreateSession(const std::string& id, const std::string& workDir) {
  return CreateSessionWithStartup(id, workDir, "");
}

Status App::CreateSessionWithStartup(const std::string& id, const std::string& workDir,
                                     const std::string& startupCommand) {
  // The boundary stays on unless the user switched it off explicitly.
  const bool workspaceOnly = GetPreference("workspaceOnly") != "false";
  return terminal_->CreateSession(id, workDir, GetGuardrailsZshDir(), GetSetupWorkspace(),
                                  workspaceOnly, startupCommand);
}

Status App::WriteToSession(const std::string& id, const std::string& data) {
  return terminal_->WriteToSession(id, data);
}

Status App::ResizeSession(const std::string& id, int rows, int cols) {
  return terminal_->ResizeSession(id, rows, cols);
}

Status App::CloseSession(const std::string& id) {
  closeCodexSessionOf(id);
  closeChatSessionOf(id);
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
