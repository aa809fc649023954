/*
 * The first task posted under an idle key takes one pool worker, which then also runs whatever
 * queued behind it.
 */
#include "bridge/SerialLanes.h"

#include <utility>

namespace quillet::bridge {

void SerialLanes::post(const std::string& key, std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    auto [lane, idle] = waiting_.try_emplace(key);
    if (!idle) {
      lane->second.push_back(std::move(task));
      return;
    }
  }
  pool_.post([this, key, task = std::move(task)]() mutable {
    task();
    drain(key);
  });
}

void SerialLanes::drain(const std::string& key) {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mu_);
      auto lane = waiting_.find(key);
      // The emptiness check and the erase share one lock hold, so post() cannot add to a lane
      // about to vanish.
      if (lane->second.empty()) {
        waiting_.erase(lane);
        return;
      }
      next = std::move(lane->second.front());
      lane->second.pop_front();
    }
    next();
  }
}

}  // namespace quillet::bridge
