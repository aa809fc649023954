/*
 * Maps page ids to running sessions and forwards each call to the session it names. Events travel
 * the other way, from a session's pump thread through the callbacks given in create() to the event
 * sink. Sessions that ended are joined later, by the next create() or close(), or by closeAll().
 */
#include "chat/ChatManager.h"

namespace quillet::chat {

ChatManager::ChatManager(EventSink& events, AdapterFactory makeAdapter)
    : events_(events), makeAdapter_(std::move(makeAdapter)) {}

// Pumps call back into this object, so they must be joined before its members are destroyed.
ChatManager::~ChatManager() { closeAll(); }

bool ChatManager::has(const std::string& id) const { return sessions_.contains(id); }

// Not called from onExit(), which runs on the pump itself: a thread cannot join itself.
void ChatManager::reap() {
  sessions_.reap([](const std::shared_ptr<Session>& s) { return s->finished(); });
}

Status ChatManager::create(const std::string& id, const AdapterConfig& config) {
  reap();
  if (auto reserved = sessions_.reserve(id); !reserved) return reserved;
  auto session = NewSession(
      id, makeAdapter_(),
      [this](const std::string& sid, const RuntimeEvent& ev) { events_.emit("chat:event:" + sid, ev.toJson()); },
      [this](const std::string& sid, const Session& s) { onExit(sid, s); }, config);
  if (!session) {
    sessions_.unreserve(id);
    return std::unexpected(session.error());
  }
  // The pump already runs, so onExit() may have come and gone before this line. It sets ended()
  // before calling onExit(), which lets the check below catch that case.
  sessions_.keep(*session);
  // It may already have ended (the assistant exited at once); then it never enters the table.
  sessions_.settle(id, *session, [](const Session& s) { return !s.ended(); });
  return ok();
}

void ChatManager::onExit(const std::string& id, const Session& session) {
  (void)sessions_.remove(id, session);
  // Sent after the removal, so a page that reuses the id on hearing it does not collide with this
  // session.
  events_.emit("chat:exit:" + id);
}

void ChatManager::notice(const std::string& id, const std::string& line) {
  if (!sessions_.taken(id)) return;
  events_.emit("chat:event:" + id, RuntimeEvent{std::string(event::kNotice), line}.toJson());
}

Status ChatManager::send(const std::string& id, const std::string& text) {
  auto s = sessions_.require(id);
  if (!s) return std::unexpected(s.error());
  return (*s)->sendMessage(text);
}

Status ChatManager::respondToApproval(const std::string& id, const std::string& approvalId,
                                      const std::string& decision) {
  auto s = sessions_.require(id);
  if (!s) return std::unexpected(s.error());
  return (*s)->respondToApproval(approvalId, decision);
}

Status ChatManager::interrupt(const std::string& id) {
  auto s = sessions_.require(id);
  if (!s) return std::unexpected(s.error());
  return (*s)->interrupt();
}

Status ChatManager::close(const std::string& id) {
  reap();
  auto s = sessions_.take(id);
  if (!s) return ok();
  return s->close();
}

void ChatManager::closeAll() {
  for (auto& s : sessions_.takeAll()) (void)s->close();
  sessions_.reap();  // each closes (a no-op by now) and joins its pump
}

}  // namespace quillet::chat
