// Turns a burst of change notices into one action, a fixed delay after the last notice of the
// burst: every notice restarts the timer, and an earlier timer that has not run out is dropped.
//
// Pure bookkeeping over time points the caller passes in, so it is tested without waiting.
// Not thread-safe: one owner (the watcher's thread).
#pragma once

#include <chrono>
#include <optional>

namespace quillet::guardrails {

class ReloadDebouncer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReloadDebouncer(Clock::duration delay) : delay_(delay) {}

  // A change was seen at `now`: the action is due `delay` from now.
  void notice(Clock::time_point now) {
    deadline_ = now + delay_;
    pending_ = true;
  }

  // How long until the action is due (zero when overdue); nullopt when nothing is pending.
  std::optional<Clock::duration> remaining(Clock::time_point now) const {
    if (!pending_) return std::nullopt;
    return deadline_ > now ? deadline_ - now : Clock::duration::zero();
  }

  // True, once, when the pending action is due at `now`; the debouncer is idle afterwards.
  bool takeDue(Clock::time_point now) {
    if (!pending_ || now < deadline_) return false;
    pending_ = false;
    return true;
  }

 private:
  Clock::duration delay_;
  // A plain pair rather than an optional time point: the compiler cannot see through the
  // latter and warns that it may be read uninitialised.
  bool pending_ = false;
  Clock::time_point deadline_{};
};

}  // namespace quillet::guardrails
