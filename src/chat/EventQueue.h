// The bounded queue between an adapter's producing tasks and the session's pump.
//
// A slow page must neither stall the assistant for long nor lose what matters. When the queue
// is full, room is made from answer pieces only: an incoming piece joins the piece before it,
// then neighbouring pieces of one kind are joined (nothing is lost), then the oldest piece is
// dropped. Tool, approval, turn, error and exit events are never dropped: when nothing can give
// way, the producer waits for the pump.
//
// Thread rules: push() from any number of producers, pop() from one consumer, close() once
// every producer is done.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "chat/RuntimeEvent.h"

namespace quillet::chat {

class EventQueue {
 public:
  explicit EventQueue(size_t capacity);

  void push(RuntimeEvent ev);
  // The next event; nothing once the queue is closed and empty.
  std::optional<RuntimeEvent> pop();
  // No push may follow; pop() drains what is left.
  void close();

  size_t size() const;

 private:
  // Under mu_: makes room for one event; false when only events that must stay are queued.
  bool makeRoomLocked(RuntimeEvent& incoming);

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::deque<RuntimeEvent> items_;
  bool closed_ = false;
};

}  // namespace quillet::chat
