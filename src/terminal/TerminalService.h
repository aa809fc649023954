// The registry of live terminal sessions, keyed by the id their creator chose.
//
// Lock rule: the table's lock guards the registry only. It is never held during a PTY read, write
// or resize or while waiting for a child, so a slow or stuck terminal cannot hold up any other
// session. The table keeps the readers too, joined outside its lock when finished and at
// destruction.
//
// Thread rules: every public method from any thread, several at once. Events are emitted from
// the session readers' threads through the sink given at construction.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EventSink.h"
#include "core/Result.h"
#include "core/SessionTable.h"
#include "guardrails/Paths.h"
#include "platform/Spawn.h"
#include "terminal/Session.h"
#include "terminal/SessionReader.h"

namespace quillet::terminal {

class TerminalService {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // `events` must outlive the service. `debug` starts the debug trace switched on.
  explicit TerminalService(EventSink& events, bool debug = false, LogLine logLine = {});
  // Ends every session and joins every reader.
  ~TerminalService();
  TerminalService(const TerminalService&) = delete;
  TerminalService& operator=(const TerminalService&) = delete;

  // Starts the user's login shell (or `startupCommand` followed by it) on a new PTY and
  // registers it under `id`, replacing any entry of that id. With `guard` the shell and all
  // it starts run under the guard below the shell (for the rest of the tab's life: the filter
  // cannot be taken off); with `boundary` they may write only where it allows (and the tab's
  // own terminal). `entry` tells the tab's tool wrappers how to put the guard on the tools
  // typed in it. Error: "failed to start pty: ...".
  Status CreateSession(const std::string& id, const std::string& workDir, const std::string& zshDir,
                       const std::string& workspace, bool workspaceOnly,
                       const std::string& startupCommand,
                       std::shared_ptr<platform::SpawnGuard> guard = nullptr,
                       const guardrails::GuardEntry& entry = {},
                       std::shared_ptr<const platform::LandlockRuleset> boundary = nullptr);

  // The process id of the session's own shell (or program), or -1 for an unknown id.
  pid_t ShellPid(const std::string& id) const;

  // "session not found: <id>" for an unknown id; otherwise the PTY's own error, if any.
  Status WriteToSession(const std::string& id, std::string_view data);
  Status ResizeSession(const std::string& id, int rows, int cols);
  // Stops the session's intake and kills its child; the reader emits the exit event and drops
  // the entry. An unknown id is ignored.
  void CloseSession(const std::string& id);
  // True when a program other than the session's shell runs in its foreground (a command, an AI
  // tool, a start-up command still running), so closing the tab would end it. False for an idle
  // prompt, an ended session and an unknown id: closing those loses nothing.
  bool SessionRunsProgram(const std::string& id) const;

  std::shared_ptr<Session> GetSession(const std::string& id) const;

  // The folder the session's shell is in now (its `cd`s included), read from the shell's own
  // process; "" for an unknown id or a shell that has ended.
  std::string SessionFolder(const std::string& id) const;

  // Types `text` into the AI tool running in the session, one character at a time, then Return.
  // Errors: "session not found: <id>", "no AI tool is running in session <id>" (the shell itself
  // has the terminal), or the first failed write's own error. Traced while debug is on.
  Status WriteChatMessage(const std::string& id, std::string_view text);
  // Runs the Claude CLI for a fixed script and saves what it printed; the log's path.
  Result<std::string> RunChatParserTest(const std::string& prompt, int waitSeconds);

  // For installers that run and read PTYs of their own: no reader is started here.
  void RegisterSession(std::shared_ptr<Session> session);
  void UnregisterSession(const std::string& id);
  // Drops the entry only while it is still this session (a later one of the same id stays).
  void UnregisterSession(const std::shared_ptr<Session>& session);

  // The registered sessions whose id begins with `prefix`, for callers that act on each of
  // them without holding the registry lock.
  std::vector<std::shared_ptr<Session>> SessionsWithPrefix(std::string_view prefix) const;

  // Closes every registered session and empties the registry. Readers still emit their exit
  // events as they finish.
  void Shutdown();
  // Waits until every reader has emitted its exit event and ended. After Shutdown() this is
  // prompt: every read has been interrupted and every child killed. The application calls it
  // before the shell (and with it the event sink) goes away.
  void joinReaders();

  void SetDebug(bool on) { debug_.store(on, std::memory_order_relaxed); }
  bool debug() const { return debug_.load(std::memory_order_relaxed); }
  // ~/.config/quillet/pty-debug, or "" when the home directory is unknown.
  std::string DebugDir() const;

  size_t sessionCount() const;

 private:
  void release(const std::shared_ptr<Session>& session);
  void startReader(std::shared_ptr<Session> session);

  EventSink& events_;
  LogLine logLine_;
  std::atomic<bool> debug_;

  SessionTable<Session, std::unique_ptr<SessionReader>> sessions_{"session"};
};

}  // namespace quillet::terminal
