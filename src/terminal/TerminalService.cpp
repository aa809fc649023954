/*
 * Creates terminal sessions and routes calls to them by id through one table, which also holds
 * their readers. CreateSession works out the shell's argv, environment and folder, starts the PTY,
 * registers the session and then hands it to a reader thread. Once the terminal ends, that thread
 * calls back into release(), which drops the entry; the reader object stays until a later reap
 * joins it. Methods that act on a session take a shared reference from the table first, so a
 * session removed meanwhile stays alive until they return.
 */
#include "terminal/TerminalService.h"

#include <cstdio>
#include <optional>

#include "core/Home.h"
#include "guardrails/Paths.h"
#include "platform/CommandEnv.h"
#include "platform/FileSystem.h"
#include "platform/ProcessEnvironment.h"
#include "platform/ProcessTable.h"
#include "platform/Pty.h"
#include "terminal/SessionLaunch.h"
#include "terminal/SessionReader.h"
#include "terminal/TerminalText.h"
#include "terminal/ChatInjection.h"
#include "terminal/ChatParserTest.h"

namespace quillet::terminal {

TerminalService::TerminalService(EventSink& events, bool debug, LogLine logLine)
    : events_(events), logLine_(std::move(logLine)), debug_(debug) {}

// The order matters: a reader's thread ends only when its terminal does, so joining before the
// sessions are closed could wait as long as a shell stays open.
TerminalService::~TerminalService() {
  Shutdown();
  joinReaders();
}

// Without a predicate the reap covers every reader, finished or not, and so waits for those still
// running.
void TerminalService::joinReaders() { sessions_.reap(); }

std::string TerminalService::DebugDir() const {
  std::string home = homeDir();
  return home.empty() ? "" : home + "/.config/quillet/pty-debug";
}

Status TerminalService::CreateSession(const std::string& id, const std::string& workDir,
                                      const std::string& zshDir, const std::string& workspace,
                                      bool workspaceOnly, const std::string& startupCommand,
                                      std::shared_ptr<platform::SpawnGuard> guard,
                                      const guardrails::GuardEntry& entry,
                                      std::shared_ptr<const platform::LandlockRuleset> boundary) {
  std::string shell = platform::getEnv("SHELL");
  if (shell.empty()) shell = kDefaultShell;
  const std::string home = homeDir();
  platform::SpawnSpec spec;
  // Without an installed guardrail folder the shell starts as a plain login shell.
  std::string guardrailDir = home.empty() ? "" : guardrails::guardrailDir(home);
  // Clearing the name makes buildSessionCommand take its plain branch, so bash is not pointed at
  // an rc file that does not exist.
  if (!guardrailDir.empty() && !platform::isDirectory(guardrailDir)) guardrailDir.clear();
  spec.argv = buildSessionCommand(shell, startupCommand, guardrailDir);
  // `guard` is tested here and moved into the spec below; moving it earlier would make this test
  // see null.
  spec.env = guardrails::withGuardVariables(
      buildSessionEnv(processEnv(), shell, zshDir, workspace, workspaceOnly, home), guard != nullptr, entry);
  spec.workDir = resolveSessionWorkDir(workDir, workspace);
  spec.guard = std::move(guard);
  spec.boundary = std::move(boundary);

  auto pty = platform::Pty::start(spec);
  if (!pty) return fail("failed to start pty", pty.error());
  auto session = std::make_shared<Session>(id, std::shared_ptr<platform::Pty>(std::move(*pty)));
  // Registered before the reader starts, because the reader's release removes the entry: the other
  // way round, a session that ended at once could be added after its removal and stay in the
  // table.
  sessions_.put(id, session);
  startReader(std::move(session));
  return ok();
}

void TerminalService::startReader(std::shared_ptr<Session> session) {
  ReaderSettings settings;
  settings.events = &events_;
  settings.debug = &debug_;
  settings.debugDir = DebugDir();
  // Runs on the reader's thread. Capturing `this` holds because the destructor joins the readers
  // before the members go away.
  settings.release = [this](const std::shared_ptr<Session>& s) { release(s); };
  settings.logLine = logLine_;

  // Readers that have finished are joined here rather than by themselves.
  sessions_.reap([](const std::unique_ptr<SessionReader>& reader) { return reader->finished(); });
  // Constructing the reader already starts its thread; the table owns the object so that it can be
  // joined later.
  sessions_.keep(std::make_unique<SessionReader>(std::move(session), std::move(settings)));
}

std::shared_ptr<Session> TerminalService::GetSession(const std::string& id) const { return sessions_.find(id); }

pid_t TerminalService::ShellPid(const std::string& id) const {
  auto session = GetSession(id);
  return session ? session->pty().child().pid() : -1;
}

std::string TerminalService::SessionFolder(const std::string& id) const {
  auto session = GetSession(id);
  if (!session) return "";
  auto folder = platform::processFolder(session->pty().child().pid());
  return folder ? *folder : "";
}

size_t TerminalService::sessionCount() const { return sessions_.size(); }

Status TerminalService::WriteToSession(const std::string& id, std::string_view data) {
  auto session = sessions_.require(id);
  if (!session) return std::unexpected(session.error());
  if (debug()) {
    // Only the size of what was typed: the bytes can be a password or a token, and standard
    // output ends up in logs.
    std::string line = "[WriteToSession] id=" + id + " len=" + std::to_string(data.size()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return (*session)->write(data);
}

Status TerminalService::WriteChatMessage(const std::string& id, std::string_view text) {
  auto session = sessions_.require(id);
  if (!session) return std::unexpected(session.error());
  // At an idle prompt the shell itself would receive the text and run it as a command once Return
  // is sent.
  if (shellIsIdle(**session)) return fail("no AI tool is running in session " + id);
  std::optional<ChatTrace> trace;
  // The optional keeps the trace alive for the whole typing call; with debug off, a null pointer
  // is passed instead.
  if (debug()) trace.emplace(DebugDir());
  return typeChatMessage(**session, text, trace ? &*trace : nullptr);
}

Result<std::string> TerminalService::RunChatParserTest(const std::string& prompt, int waitSeconds) {
  return runChatParserTest(DebugDir(), prompt, waitSeconds);
}

Status TerminalService::ResizeSession(const std::string& id, int rows, int cols) {
  auto session = sessions_.require(id);
  if (!session) return std::unexpected(session.error());
  return (*session)->resize(static_cast<uint16_t>(rows), static_cast<uint16_t>(cols));
}

bool TerminalService::SessionRunsProgram(const std::string& id) const {
  auto session = GetSession(id);
  return session && !shellIsIdle(*session);
}

// The entry stays in the table for now: closing ends the reader's loop, and the reader removes it
// after the exit event.
void TerminalService::CloseSession(const std::string& id) {
  if (auto session = GetSession(id)) session->close();
}

void TerminalService::RegisterSession(std::shared_ptr<Session> session) {
  if (!session) return;
  // The id is copied first because `session` is moved from in the same call that needs it.
  const std::string id = session->id();
  sessions_.put(id, std::move(session));
}

// Removes whatever session holds the id now, unlike the overload that takes a session.
void TerminalService::UnregisterSession(const std::string& id) { (void)sessions_.take(id); }

void TerminalService::Shutdown() {
  // takeAll() has emptied the table before the first close, so a second Shutdown(), such as the
  // destructor's, finds nothing to do.
  for (auto& session : sessions_.takeAll()) session->close();
}

void TerminalService::UnregisterSession(const std::shared_ptr<Session>& session) {
  // Compares the session as well as the id: when "a" has been replaced by a newer "a", the old
  // reader's late release leaves the new entry alone.
  if (session) (void)sessions_.remove(session->id(), *session);
}

std::vector<std::shared_ptr<Session>> TerminalService::SessionsWithPrefix(std::string_view prefix) const {
  return sessions_.withPrefix(prefix);
}

void TerminalService::release(const std::shared_ptr<Session>& session) { UnregisterSession(session); }

}  // namespace quillet::terminal
