#include "bridge/Outbox.h"

#include <algorithm>
#include <span>

#include "core/JsonText.h"

namespace quillet::bridge {

Outbox::Outbox(size_t watermark, size_t maxDelivery, Format format)
    : watermark_(watermark), maxDelivery_(maxDelivery), format_(format) {}

Outbox::~Outbox() { close(); }

void Outbox::setWakeup(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

void Outbox::setLoopThread(std::thread::id id) {
  std::lock_guard lock(mu_);
  loopThread_ = id;
}

void Outbox::push(std::string message, Wait wait) {
  const bool urgent = wait == Wait::Never;
  enqueue({std::move(message), {}, urgent}, wait);
}

void Outbox::pushPiece(std::string name, std::string piece) {
  if (piece.empty()) return;
  // Written into the delivery's form here, on the producer's thread, so the shell's loop (in
  // the desktop window, the window's own thread) only copies it.
  std::string text;
  text.reserve(piece.size() + piece.size() / 8);
  if (format_ == Format::Binary) appendValidUtf8(text, piece);
  else appendJsonStringBody(text, piece);
  enqueue({std::move(text), std::move(name), false}, Wait::IfFull);
}

void Outbox::enqueue(Queued entry, Wait wait) {
  std::function<void()> wake;
  {
    std::unique_lock lock(mu_);
    if (wait == Wait::IfFull && std::this_thread::get_id() != loopThread_) {
      roomAvailable_.wait(lock, [&] { return closed_ || queuedBytes_ + inFlightBytes_ < watermark_; });
    }
    if (closed_) return;
    queuedBytes_ += entry.text.size();
    urgentQueued_ += entry.urgent ? 1 : 0;
    queue_.push_back(std::move(entry));
    peakPending_ = std::max(peakPending_, queuedBytes_ + inFlightBytes_);
    wake = claimWakeup();
  }
  if (wake) wake();
}

bool Outbox::deliveryReady() const {
  if (queue_.empty()) return false;
  return inFlight_.size() < kEagerDeliveries || queuedBytes_ >= maxDelivery_ || urgentQueued_ > 0;
}

std::function<void()> Outbox::claimWakeup() {
  if (drainScheduled_ || !deliveryReady()) return nullptr;
  drainScheduled_ = true;
  return wake_;
}

std::optional<Outbox::Delivery> Outbox::take() {
  std::vector<Queued> entries;
  Delivery d;
  {
    std::lock_guard lock(mu_);
    if (!deliveryReady()) {
      drainScheduled_ = false;
      return std::nullopt;
    }
    d.number = nextDelivery_++;
    size_t bytes = 0;
    // Always at least one entry, however large; then as many as fit under the cap.
    do {
      Queued& m = queue_.front();
      bytes += m.text.size();
      urgentQueued_ -= m.urgent ? 1 : 0;
      entries.push_back(std::move(m));
      queue_.pop_front();
    } while (!queue_.empty() && bytes + queue_.front().text.size() <= maxDelivery_);
    queuedBytes_ -= bytes;
    inFlight_.emplace_back(d.number, bytes);
    inFlightBytes_ += bytes;
  }
  // Written outside the lock: producers keep queueing meanwhile.
  d.data = format(entries);
  return d;
}

namespace {

// Calls `each(first, last)` for every run of entries: one message alone, or the consecutive
// pieces of one stream together.
template <typename Entry, typename Each>
void forEachRun(std::span<const Entry> entries, Each each) {
  for (size_t i = 0; i < entries.size();) {
    size_t end = i + 1;
    if (!entries[i].stream.empty()) {
      while (end < entries.size() && entries[end].stream == entries[i].stream) ++end;
    }
    each(entries.subspan(i, end - i));
    i = end;
  }
}

}  // namespace

std::string Outbox::format(const std::vector<Queued>& entries) const {
  const bool binary = format_ == Format::Binary;
  size_t bytes = 2;
  for (const auto& e : entries) bytes += e.text.size() + e.stream.size() + 48;
  std::string out;
  std::string list;  // the binary format's message list; the text format writes into `out`
  std::string& messages = binary ? list : out;
  out.reserve(bytes + 4);
  messages += '[';
  bool first = true;
  forEachRun(std::span<const Queued>(entries), [&](std::span<const Queued> run) {
    if (!first) messages += ',';
    first = false;
    const Queued& head = run.front();
    if (head.stream.empty()) {
      messages += head.text;
      return;
    }
    messages += R"({"type":"event","name":)";
    appendJsonString(messages, head.stream);
    // Each piece was made valid UTF-8 (binary) or escaped (text) when it was queued. Escaping
    // each piece is escaping their join: no piece ends inside a UTF-8 sequence.
    if (binary) {
      const size_t start = out.size();
      for (const auto& piece : run) out += piece.text;
      messages += R"(,"bytes":)" + std::to_string(out.size() - start) + "}";
    } else {
      messages += R"(,"args":[")";
      for (const auto& piece : run) messages += piece.text;
      messages += R"("]})";
    }
  });
  messages += ']';
  if (binary) {
    out += list;
    const auto n = static_cast<uint32_t>(list.size());
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xff);
  }
  return out;
}

void Outbox::ack(uint64_t number) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    while (!inFlight_.empty() && inFlight_.front().first <= number) {
      inFlightBytes_ -= inFlight_.front().second;
      inFlight_.pop_front();
    }
    wake = claimWakeup();
  }
  roomAvailable_.notify_all();
  if (wake) wake();
}

void Outbox::resetConnection() {
  {
    std::lock_guard lock(mu_);
    inFlight_.clear();
    inFlightBytes_ = 0;
    nextDelivery_ = 1;
  }
  roomAvailable_.notify_all();
}

void Outbox::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    urgentQueued_ = 0;
  }
  roomAvailable_.notify_all();
}

size_t Outbox::pendingBytes() const {
  std::lock_guard lock(mu_);
  return queuedBytes_ + inFlightBytes_;
}

size_t Outbox::peakPendingBytes() const {
  std::lock_guard lock(mu_);
  return peakPending_;
}

}  // namespace quillet::bridge
