// Work for an adapter's writing task, in order: user messages (bounded, so a child that stops
// reading refuses messages instead of growing memory) and control lines (approval answers and
// interrupts, few by nature, always accepted so they are never lost behind messages).
//
// Thread rules: the push calls from any thread; pop() from the writing task only.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quillet::chat {

struct PromptItem {
  enum class Kind { Message, Control, Terminate };
  Kind kind = Kind::Message;
  std::string payload;  // one JSON object, without line end
};

class PromptQueue {
 public:
  explicit PromptQueue(size_t messageCapacity) : capacity_(messageCapacity) {}

  // False when `capacity` messages are already waiting, or the queue was closed.
  bool tryPushMessage(std::string payload);
  // False once the queue was closed.
  bool pushControl(std::string payload);
  // Ends the writing task after what is queued before it.
  void pushTerminate();
  // The next item; nothing once closed. Blocks while empty.
  std::optional<PromptItem> pop();
  // Wakes the writing task and refuses everything from now on.
  void close();

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<PromptItem> items_;
  size_t messages_ = 0;
  bool closed_ = false;
};

}  // namespace quillet::chat
