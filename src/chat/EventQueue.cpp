/*
 * Passes events in order from producers to a consumer through one deque, with one mutex and one
 * condition variable for both directions. A push into a full queue repeats makeRoomLocked until a
 * place is free, its event is used up, or it must wait for pop. Closing wakes both sides.
 */
#include "chat/EventQueue.h"

#include <algorithm>

namespace quillet::chat {

// With a capacity of 0 the full test in push would always hold, so 1 is the least.
EventQueue::EventQueue(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

bool EventQueue::makeRoomLocked(RuntimeEvent& incoming) {
  // Lossless first: the incoming piece joins the last queued one of its kind.
  if (incoming.isDelta() && !items_.empty() && items_.back().type == incoming.type) {
    items_.back().text += incoming.text;
    incoming.type.clear();  // absorbed
    return true;
  }
  for (size_t i = 0; i + 1 < items_.size(); ++i) {
    // Only direct neighbours join, so text keeps its place among other events.
    if (items_[i].isDelta() && items_[i + 1].type == items_[i].type) {
      items_[i].text += items_[i + 1].text;
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return true;
    }
  }
  auto oldest = std::find_if(items_.begin(), items_.end(), [](const RuntimeEvent& e) { return e.isDelta(); });
  if (oldest != items_.end()) {
    items_.erase(oldest);
    return true;
  }
  if (incoming.isDelta()) {
    incoming.type.clear();  // a piece never waits behind events that must stay
    return true;
  }
  return false;
}

void EventQueue::push(RuntimeEvent ev) {
  {
    std::unique_lock lock(mu_);
    if (closed_) return;
    while (items_.size() >= capacity_) {
      if (makeRoomLocked(ev)) {
        if (ev.type.empty()) return;  // absorbed or given up: nothing to add
        continue;
      }
      changed_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
      if (closed_) return;
    }
    items_.push_back(std::move(ev));
  }
  // One variable serves waiting producers and the consumer, so notify_one could wake the wrong
  // side.
  changed_.notify_all();
}

std::optional<RuntimeEvent> EventQueue::pop() {
  std::optional<RuntimeEvent> out;
  {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return closed_ || !items_.empty(); });
    // Empty after the wait means closed, so nullopt comes only once the rest is drained.
    if (items_.empty()) return std::nullopt;
    out = std::move(items_.front());
    items_.pop_front();
  }
  changed_.notify_all();
  return out;
}

void EventQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  changed_.notify_all();
}

size_t EventQueue::size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

}  // namespace quillet::chat
