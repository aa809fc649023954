// App's Codex app-server sessions: the page's methods, the table of live sessions (under mu_)
// and their ends. A session's reader thread removes its own entry when the server's output
// ends; the session is then kept among the ended ones until a later call joins it, so that no
// reader is ever joined on its own thread or while mu_ is held.
#include <cstdio>

#include "aitools/CodexCli.h"
#include "app/App.h"
#include "codex/CodexSession.h"
#include "core/Home.h"
#include "guardrails/Paths.h"
#include "platform/CommandEnv.h"
#include "platform/CommandLookup.h"
#include "platform/Trash.h"
#include "terminal/TerminalService.h"

namespace quillet {

Status App::CreateCodexSession(const std::string& id, const std::string& workDir) {
  reapEndedCodexSessions();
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

  std::shared_ptr<codex::CodexSession> session;
  {
    std::lock_guard lock(mu_);
    if (codexSessions_.contains(id) || terminal_->GetSession(id)) {
      return fail("codex session already exists: " + id);
    }
    auto started = codex::CodexSession::start(
        std::move(options), events_, [this](const std::string& line) { logLine(line); },
        [this](codex::CodexSession& ended) { codexSessionEnded(ended); });
    if (!started) return std::unexpected(started.error());
    session = *started;
    codexSessions_[id] = session;
  }

  if (auto opened = session->openThread(); !opened) {
    CloseCodexSession(id);
    return opened;
  }
  logLine("codex session: started id=" + id + " thread=" + session->threadId() +
          " pid=" + std::to_string(session->pid()));
  return ok();
}

Status App::SendCodexMessage(const std::string& id, const std::string& text) {
  auto session = findCodexSession(id);
  if (!session) return fail("codex session not found: " + id);
  return session->sendMessage(text);
}

Status App::InterruptCodex(const std::string& id) {
  auto session = findCodexSession(id);
  if (!session) return fail("codex session not found: " + id);
  return session->interrupt();
}

void App::CloseCodexSession(const std::string& id) {
  std::shared_ptr<codex::CodexSession> session;
  {
    std::lock_guard lock(mu_);
    auto it = codexSessions_.find(id);
    if (it != codexSessions_.end()) {
      session = std::move(it->second);
      codexSessions_.erase(it);
    }
  }
  if (session) {
    session->stop();
    session->join();
  }
  reapEndedCodexSessions();
}

void App::closeCodexSessionOf(const std::string& id) { CloseCodexSession(id); }

std::shared_ptr<codex::CodexSession> App::findCodexSession(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = codexSessions_.find(id);
  return it == codexSessions_.end() ? nullptr : it->second;
}

// On the session's reader thread: its entry goes (only its own: a new session may have taken
// the id since), and it waits among the ended ones to be joined from another thread.
void App::codexSessionEnded(codex::CodexSession& ended) {
  std::lock_guard lock(mu_);
  auto it = codexSessions_.find(ended.id());
  if (it == codexSessions_.end() || it->second.get() != &ended) return;
  endedCodexSessions_.push_back(std::move(it->second));
  codexSessions_.erase(it);
}

void App::reapEndedCodexSessions() {
  std::vector<std::shared_ptr<codex::CodexSession>> ended;
  {
    std::lock_guard lock(mu_);
    ended.swap(endedCodexSessions_);
  }
  for (auto& session : ended) session->join();
}

void App::stopAllCodexSessions() {
  std::vector<std::shared_ptr<codex::CodexSession>> sessions;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, session] : codexSessions_) sessions.push_back(std::move(session));
    codexSessions_.clear();
    for (auto& session : endedCodexSessions_) sessions.push_back(std::move(session));
    endedCodexSessions_.clear();
  }
  // Outside the lock: each reader takes it once more on its way out.
  for (auto& session : sessions) session->stop();
  for (auto& session : sessions) session->join();
}

}  // namespace quillet
