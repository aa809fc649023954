/*
 * Moves through its states under one mutex: output gathers in the prompt, the first sight of the
 * question starts the single timer thread, and output that arrives during the wait still counts
 * towards the keys.
 */
#include "terminal/TrustAnswerer.h"

namespace quillet::terminal {

TrustAnswerer::TrustAnswerer(Writer write, LogLine log, std::chrono::milliseconds delay)
    : write_(std::move(write)), log_(std::move(log)), delay_(delay) {}

TrustAnswerer::~TrustAnswerer() { cancel(); }

void TrustAnswerer::observe(std::string_view output) {
  std::lock_guard lock(mu_);
  if (state_ != State::Watching && state_ != State::Pending) return;
  prompt_.append(output);
  if (state_ == State::Watching && prompt_.questionSeen()) {
    state_ = State::Pending;
    timer_ = std::thread([this] { answerLater(); });
  }
}

void TrustAnswerer::answerLater() {
  std::string keys;
  {
    std::unique_lock lock(mu_);
    if (cancelled_.wait_for(lock, delay_, [this] { return state_ == State::Cancelled; })) return;
    keys = prompt_.answerKeys();
    state_ = State::Answered;
  }
  if (auto written = write_(keys); !written && log_) {
    log_("trust answer: " + written.error().message);
  }
}

void TrustAnswerer::cancel() {
  {
    std::lock_guard lock(mu_);
    if (state_ != State::Answered) state_ = State::Cancelled;
  }
  cancelled_.notify_all();
  // Joined outside the lock, because the timer needs mu_ to finish. The id test keeps a cancel()
  // called from inside the writer from joining its own thread.
  if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id()) timer_.join();
}

bool TrustAnswerer::answered() const {
  std::lock_guard lock(mu_);
  return state_ == State::Answered;
}

}  // namespace quillet::terminal
