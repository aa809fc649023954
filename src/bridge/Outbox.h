// Messages on their way to the page, with flow control.
//
// Every result and event is serialised once, queued, and handed to the shell in deliveries: the
// shell's loop takes everything queued (up to a size cap) as one JSON array, so a flood of small
// events costs one hand-over per batch rather than one per piece. The page acknowledges each
// delivery once its handlers have finished; bytes queued plus bytes delivered but not yet
// acknowledged are the "pending" bytes.
//
// Deliveries grow while the page is busy: once kEagerDeliveries are unacknowledged, what arrives
// stays queued until the page acknowledges one, a full delivery has gathered, or a call's result
// is waiting. An idle page gets each piece at once (a typed key's echo is never held), while a
// flood reaches the page in few large deliveries instead of one per PTY read, each costing the
// page a message, a parse and an ack. Holding costs no latency: the page handles deliveries in
// order, so a held piece could not have been shown before the ones in flight anyway.
//
// Terminal output arrives as pieces of a stream (pushPiece): consecutive pieces of one stream in
// a delivery reach the page as one event carrying their joined text, so the page handles one
// large piece instead of hundreds of small ones (one per PTY read).
//
// Two delivery formats, chosen by the shell:
//   - Text: a JSON array of messages, "[m1,m2,...]".
//   - Binary: the UTF-8 bytes of every stream piece in the delivery (what is not UTF-8
//     replaced), then a JSON array of the messages, then that array's length in bytes (4 bytes,
//     little-endian). A stream's event appears in the array as {"type":"event","name":...,
//     "bytes":n}: its argument is the next n bytes of the front part. The page hands them to
//     the terminal widget as bytes and never decodes text from them.
//
// Above the watermark, push() from a worker thread waits until the page catches up, so a PTY
// reader stops reading and its child is slowed by the kernel; the shell's loop thread never
// waits. Results of calls never wait either: they are small and the page is waiting for them.
//
// Ends: close() wakes every waiting producer and drops whatever is pushed afterwards; the
// destructor closes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillet::bridge {

class Outbox {
 public:
  // A few MB: enough that a terminal under normal load never meets it (each piece goes out
  // as soon as it is read), small enough that a runaway child costs little memory.
  static constexpr size_t kDefaultWatermark = 4 * 1024 * 1024;
  // Deliveries above a few hundred KB make the desktop web view's script evaluation slower
  // per byte; a browser's WebSocket takes larger ones better (see the browser shell).
  static constexpr size_t kDefaultMaxDelivery = 256 * 1024;
  // Unacknowledged deliveries below which anything queued goes out at once: the page has the
  // next one at hand while it works on one.
  static constexpr size_t kEagerDeliveries = 2;

  enum class Format { Text, Binary };

  explicit Outbox(size_t watermark = kDefaultWatermark, size_t maxDelivery = kDefaultMaxDelivery,
                  Format format = Format::Text);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Called (from the pushing or acknowledging thread, outside the lock) when a delivery is ready
  // and no drain is pending; the shell schedules one drain on its loop. Set before any push.
  void setWakeup(std::function<void()> wake);
  // The shell's loop thread: push() there never waits.
  void setLoopThread(std::thread::id id);

  enum class Wait { IfFull, Never };
  // Queues one serialised message (a JSON object's text). Any thread.
  void push(std::string message, Wait wait = Wait::IfFull);
  // Queues one piece of the stream `name` (whole UTF-8 sequences; anything else is replaced),
  // to reach the page as the event `name` with the piece's text as its argument, possibly
  // joined with the pieces of the same stream next to it. Any thread; waits like push().
  void pushPiece(std::string name, std::string piece);

  struct Delivery {
    uint64_t number;   // counted from 1 on the current connection
    std::string data;  // in the outbox's format
  };
  // Takes the next delivery, or nothing when the queue is empty or is being held to grow. Loop
  // thread. After this returns nothing, the wakeup is called again once a delivery is ready.
  std::optional<Delivery> take();

  // The page has finished every delivery up to and including `number`. Any thread; may call
  // the wakeup.
  void ack(uint64_t number);

  // A new page connection: everything delivered but unacknowledged counts as done and
  // numbering restarts at 1. Undelivered messages stay queued for the new page, which the
  // shell drains itself.
  void resetConnection();

  void close();

  size_t pendingBytes() const;
  size_t peakPendingBytes() const;
  size_t watermark() const { return watermark_; }

 private:
  struct Queued {
    std::string text;    // a message's JSON text, or a stream piece as the format writes it
    std::string stream;  // the stream's event name; empty for a message
    bool urgent;         // a call's result: never held back to grow a delivery
  };
  void enqueue(Queued entry, Wait wait);
  std::string format(const std::vector<Queued>& entries) const;
  // Whether take() would hand out a delivery now. Under the lock.
  bool deliveryReady() const;
  // Claims the wakeup when a delivery is ready and none is pending. Under the lock.
  std::function<void()> claimWakeup();

  const size_t watermark_;
  const size_t maxDelivery_;
  const Format format_;
  mutable std::mutex mu_;
  std::condition_variable roomAvailable_;
  std::deque<Queued> queue_;
  size_t queuedBytes_ = 0;
  size_t urgentQueued_ = 0;
  std::deque<std::pair<uint64_t, size_t>> inFlight_;  // delivery number, bytes
  size_t inFlightBytes_ = 0;
  size_t peakPending_ = 0;
  uint64_t nextDelivery_ = 1;
  bool drainScheduled_ = false;
  bool closed_ = false;
  std::thread::id loopThread_;
  std::function<void()> wake_;
};

}  // namespace quillet::bridge
