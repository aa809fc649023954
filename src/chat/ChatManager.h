// The table of live chat sessions, keyed by the page's id, and the page-facing operations on it.
//
// Each session's events go out as "chat:event:<id>" with the RuntimeEvent; after the last one,
// "chat:exit:<id>" without argument. An id is reserved while its session starts, so two
// concurrent creates with one id start one assistant. A session that ends by itself leaves the
// table (only its own entry, never a later session's of the same id), so the id can be used
// again.
//
// The table has its own lock. Threads are never joined while it is held: every session is kept
// until its pump has returned and is joined by a later call, outside the lock.
//
// Thread rules: every call from any thread, several at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "chat/Adapter.h"
#include "chat/ChatSession.h"
#include "core/EventSink.h"
#include "core/Result.h"
#include "core/SessionTable.h"

namespace quillet::chat {

class ChatManager {
 public:
  using AdapterFactory = std::function<std::unique_ptr<Adapter>()>;

  ChatManager(EventSink& events, AdapterFactory makeAdapter);
  ~ChatManager();
  ChatManager(const ChatManager&) = delete;
  ChatManager& operator=(const ChatManager&) = delete;

  // Errors: "chat session already exists: %s", "start adapter: %w".
  Status create(const std::string& id, const AdapterConfig& config);
  // Errors: "chat session not found: %s", else the session's.
  Status send(const std::string& id, const std::string& text);
  Status respondToApproval(const std::string& id, const std::string& approvalId, const std::string& decision);
  Status interrupt(const std::string& id);
  // An unknown id is not an error.
  Status close(const std::string& id);
  // Shows `line` in session `id`'s conversation as a notice ("notice" event); nothing for an
  // unknown id. Any thread, also one that is none of the session's own (the guard's).
  void notice(const std::string& id, const std::string& line);
  // Closes every session and waits until each has delivered its last event.
  void closeAll();

  bool has(const std::string& id) const;

 private:
  void onExit(const std::string& id, const Session& session);
  // Joins, outside the lock, the sessions whose pumps have returned.
  void reap();

  EventSink& events_;
  AdapterFactory makeAdapter_;
  // Live sessions, ids reserved while their session starts, and every session not yet joined
  // (in the table or not) among the kept.
  SessionTable<Session> sessions_{"chat session"};
};

}  // namespace quillet::chat
