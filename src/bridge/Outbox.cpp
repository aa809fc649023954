#include "bridge/Outbox.h"

#include <algorithm>

namespace quillet::bridge {

Outbox::Outbox(size_t watermark, size_t maxDelivery) : watermark_(watermark), maxDelivery_(maxDelivery) {}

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
  std::function<void()> wake;
  {
    std::unique_lock lock(mu_);
    if (wait == Wait::IfFull && std::this_thread::get_id() != loopThread_) {
      roomAvailable_.wait(lock, [&] { return closed_ || queuedBytes_ + inFlightBytes_ < watermark_; });
    }
    if (closed_) return;
    queuedBytes_ += message.size();
    const bool urgent = wait == Wait::Never;
    urgentQueued_ += urgent ? 1 : 0;
    queue_.push_back({std::move(message), urgent});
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
  std::lock_guard lock(mu_);
  if (!deliveryReady()) {
    drainScheduled_ = false;
    return std::nullopt;
  }
  Delivery d;
  d.number = nextDelivery_++;
  size_t bytes = 0;
  d.json.reserve(std::min(queuedBytes_, maxDelivery_) + 2 + queue_.size());
  d.json += '[';
  // Always at least one message, however large; then as many as fit under the cap.
  do {
    Queued& m = queue_.front();
    if (bytes > 0) d.json += ',';
    d.json += m.text;
    bytes += m.text.size();
    urgentQueued_ -= m.urgent ? 1 : 0;
    queue_.pop_front();
  } while (!queue_.empty() && bytes + queue_.front().text.size() <= maxDelivery_);
  d.json += ']';
  queuedBytes_ -= bytes;
  inFlight_.emplace_back(d.number, bytes);
  inFlightBytes_ += bytes;
  return d;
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
