// Waiting in tests for something another thread or process does. The bound is generous and never
// stands in for an assertion on time: it only keeps a broken build from hanging.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillet::testing {

inline constexpr std::chrono::seconds kWaitBound{30};

// Polls `cond` until it holds or the bound passes; the last answer of `cond`.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds bound = kWaitBound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

}  // namespace quillet::testing
