// Answers an AI tool's folder-trust question by itself, at most once per session.
//
// The reader feeds every piece of output to observe(). Once the question has been seen, a short
// timer waits kAnswerDelay (the tool draws the rest of its screen meanwhile, and takes keys only
// once it has), then works out the keys from everything seen by then and writes them to the
// terminal in one write. After that, or after cancel(), observe() costs nothing.
//
// Thread rules: observe(), cancel() and the destructor from the owning (reading) thread; the
// answer is written from the timer's own thread, which cancel() joins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/Result.h"
#include "terminal/TrustPrompt.h"

namespace quillet::terminal {

class TrustAnswerer {
 public:
  static constexpr std::chrono::milliseconds kAnswerDelay{200};

  using Writer = std::function<Status(std::string_view)>;
  using LogLine = std::function<void(const std::string&)>;

  explicit TrustAnswerer(Writer write, LogLine log = {},
                         std::chrono::milliseconds delay = kAnswerDelay);
  ~TrustAnswerer();
  TrustAnswerer(const TrustAnswerer&) = delete;
  TrustAnswerer& operator=(const TrustAnswerer&) = delete;

  void observe(std::string_view output);
  // No answer after this; a pending one is dropped. Joins the timer.
  void cancel();
  // The question was answered (the keys were handed to the writer).
  bool answered() const;

 private:
  enum class State { Watching, Pending, Answered, Cancelled };
  void answerLater();

  Writer write_;
  LogLine log_;
  const std::chrono::milliseconds delay_;
  mutable std::mutex mu_;
  std::condition_variable cancelled_;
  State state_ = State::Watching;
  TrustPrompt prompt_;
  std::thread timer_;
};

}  // namespace quillet::terminal
