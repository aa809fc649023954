/*
 * A locked queue between the threads that push and the task that pops. A message counts against
 * the capacity until pop() hands it out; control and terminate items do not count. Accepted pushes
 * and close() change the state under the lock and notify after releasing it.
 */
#include "chat/PromptQueue.h"

namespace quillet::chat {

bool PromptQueue::tryPushMessage(std::string payload) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || messages_ >= capacity_) return false;
    items_.push_back({PromptItem::Kind::Message, std::move(payload)});
    ++messages_;
  }
  changed_.notify_all();
  return true;
}

bool PromptQueue::pushControl(std::string payload) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    items_.push_back({PromptItem::Kind::Control, std::move(payload)});
  }
  changed_.notify_all();
  return true;
}

void PromptQueue::pushTerminate() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    items_.push_back({PromptItem::Kind::Terminate, {}});
  }
  changed_.notify_all();
}

std::optional<PromptItem> PromptQueue::pop() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return closed_ || !items_.empty(); });
  // Tested before the items, so what is still queued at close() is not handed out.
  if (closed_) return std::nullopt;
  PromptItem item = std::move(items_.front());
  items_.pop_front();
  if (item.kind == PromptItem::Kind::Message) --messages_;
  return item;
}

void PromptQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace quillet::chat
