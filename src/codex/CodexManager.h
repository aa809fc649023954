// The table of live Codex sessions, keyed by the page's id, and the page-facing operations on
// it. Each session's text goes out as "pty:output:<id>" and its end as "pty:exit:<id>" (see
// CodexSession).
//
// Ways a session ends: close() stops it and waits for its reader; the server's output ends by
// itself, and the reader removes the session's entry on its way out (only its own, never a later
// session's of the same id), leaving it among the ended ones that a later call joins; stopAll()
// (and the destructor) stop every one, ended ones included, and wait for each reader.
//
// The table has its own lock; a reader takes it once on its way out, so no reader is ever joined
// while it is held, nor on its own thread.
//
// Thread rules: every call from any thread, several at once; the destructor not on a reader.
#pragma once

#include <functional>
#include <string>

#include "codex/CodexSession.h"
#include "core/EventSink.h"
#include "core/Result.h"
#include "core/SessionTable.h"

namespace quillet::codex {

class CodexManager {
 public:
  using LogFn = CodexSession::LogFn;
  // Whether another table (the terminal tabs') holds the id, so a Codex session must not take
  // it. Asked under this table's lock: it must not call back into this manager.
  using IdInUse = std::function<bool(const std::string&)>;

  // `events` and `log` must outlive the manager; `log` also takes the sessions' own lines.
  CodexManager(EventSink& events, LogFn log, IdInUse idInUse = {});
  ~CodexManager();
  CodexManager(const CodexManager&) = delete;
  CodexManager& operator=(const CodexManager&) = delete;

  // Starts the server for `options.id`, enters it and opens its thread; a thread that cannot be
  // opened closes the session again. Errors: "codex session already exists: %s", the session's
  // start and openThread errors.
  Status create(CodexSessionOptions options);
  // Errors: "codex session not found: %s", else the session's.
  Status send(const std::string& id, const std::string& text);
  Status interrupt(const std::string& id);
  // Stops the session and waits for its reader. An unknown id is not an error.
  void close(const std::string& id);
  // Stops every session, ended ones included, and waits for each reader.
  void stopAll();

 private:
  // Joins, outside the lock, the sessions whose output has ended.
  void reap();

  EventSink& events_;
  LogFn log_;
  IdInUse idInUse_;
  SessionTable<CodexSession> sessions_{"codex session"};
};

}  // namespace quillet::codex
