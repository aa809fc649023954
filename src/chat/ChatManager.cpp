#include "chat/ChatManager.h"

#include <algorithm>

namespace quillet::chat {

ChatManager::ChatManager(EventSink& events, std::mutex& tableMu, AdapterFactory makeAdapter)
    : events_(events), mu_(tableMu), makeAdapter_(std::move(makeAdapter)) {}

ChatManager::~ChatManager() { closeAll(); }

bool ChatManager::has(const std::string& id) const {
  std::lock_guard lock(mu_);
  return sessions_.contains(id);
}

std::shared_ptr<Session> ChatManager::find(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

void ChatManager::reap() {
  std::vector<std::shared_ptr<Session>> done;
  {
    std::lock_guard lock(mu_);
    auto split = std::stable_partition(all_.begin(), all_.end(), [](const auto& s) { return !s->finished(); });
    done.assign(std::make_move_iterator(split), std::make_move_iterator(all_.end()));
    all_.erase(split, all_.end());
  }
  done.clear();  // joins each pump, outside the lock
}

Status ChatManager::create(const std::string& id, const AdapterConfig& config) {
  reap();
  {
    std::lock_guard lock(mu_);
    if (sessions_.contains(id) || starting_.contains(id)) return fail("chat session already exists: " + id);
    starting_.insert(id);
  }
  auto session = NewSession(
      id, makeAdapter_(),
      [this](const std::string& sid, const RuntimeEvent& ev) { events_.emit("chat:event:" + sid, ev.toJson()); },
      [this](const std::string& sid, const Session& s) { onExit(sid, s); }, config);
  std::lock_guard lock(mu_);
  starting_.erase(id);
  if (!session) return std::unexpected(session.error());
  all_.push_back(*session);
  // It may already have ended (the assistant exited at once); then it never enters the table.
  if (!(*session)->ended()) sessions_[id] = *session;
  return ok();
}

void ChatManager::onExit(const std::string& id, const Session& session) {
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it != sessions_.end() && it->second.get() == &session) sessions_.erase(it);
  }
  events_.emit("chat:exit:" + id);
}

void ChatManager::notice(const std::string& id, const std::string& line) {
  {
    std::lock_guard lock(mu_);
    if (!sessions_.contains(id) && !starting_.contains(id)) return;
  }
  events_.emit("chat:event:" + id, RuntimeEvent{std::string(event::kNotice), line}.toJson());
}

Status ChatManager::send(const std::string& id, const std::string& text) {
  auto s = find(id);
  if (!s) return fail("chat session not found: " + id);
  return s->sendMessage(text);
}

Status ChatManager::respondToApproval(const std::string& id, const std::string& approvalId,
                                      const std::string& decision) {
  auto s = find(id);
  if (!s) return fail("chat session not found: " + id);
  return s->respondToApproval(approvalId, decision);
}

Status ChatManager::interrupt(const std::string& id) {
  auto s = find(id);
  if (!s) return fail("chat session not found: " + id);
  return s->interrupt();
}

Status ChatManager::close(const std::string& id) {
  reap();
  std::shared_ptr<Session> s;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return ok();
    s = std::move(it->second);
    sessions_.erase(it);
  }
  return s->close();
}

void ChatManager::closeAll() {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, s] : sessions_) open.push_back(std::move(s));
    sessions_.clear();
  }
  for (auto& s : open) (void)s->close();
  open.clear();
  std::vector<std::shared_ptr<Session>> rest;
  {
    std::lock_guard lock(mu_);
    rest.swap(all_);
  }
  rest.clear();  // each closes (a no-op by now) and joins its pump
}

}  // namespace quillet::chat
