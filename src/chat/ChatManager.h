// The table of live chat sessions, keyed by the page's id, and the page-facing operations on it.
//
// Each session's events go out as "chat:event:<id>" with the RuntimeEvent; after the last one,
// "chat:exit:<id>" without argument. An id is reserved while its session starts, so two
// concurrent creates with one id start one assistant. A session that ends by itself leaves the
// table (only its own entry, never a later session's of the same id), so the id can be used
// again.
//
// Threads are never joined while the table lock is held: ended sessions are kept aside and
// joined by a later call, outside the lock.
//
// Thread rules: every call from any thread, several at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chat/Adapter.h"
#include "chat/ChatSession.h"
#include "core/EventSink.h"
#include "core/Result.h"

namespace quillet::chat {

class ChatManager {
 public:
  using AdapterFactory = std::function<std::unique_ptr<Adapter>()>;

  // `tableMu` guards the table (the application's chat lock, taken after its own at shut-down).
  ChatManager(EventSink& events, std::mutex& tableMu, AdapterFactory makeAdapter);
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
  std::shared_ptr<Session> find(const std::string& id) const;
  void onExit(const std::string& id, const Session& session);
  // Joins, outside the lock, the sessions whose pumps have returned.
  void reap();

  EventSink& events_;
  std::mutex& mu_;
  AdapterFactory makeAdapter_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::set<std::string> starting_;             // ids reserved while their session starts
  std::vector<std::shared_ptr<Session>> all_;  // every session not yet joined, in the table or not
};

}  // namespace quillet::chat
