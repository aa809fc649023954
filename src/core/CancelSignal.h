// A one-way "stop" flag that waiting threads can sleep on: once cancelled it stays cancelled.
//
// Thread rule: any thread; cancel() wakes every waiter at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillet {

class CancelSignal {
 public:
  void cancel() {
    {
      std::lock_guard lock(mu_);
      cancelled_ = true;
    }
    cv_.notify_all();
  }

  bool cancelled() const {
    std::lock_guard lock(mu_);
    return cancelled_;
  }

  // Sleeps until `deadline` or until cancelled; true when cancelled.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mu_);
    return cv_.wait_until(lock, deadline, [this] { return cancelled_; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool cancelled_ = false;
};

}  // namespace quillet
