// An event sink for tests: keeps every event in order and lets a test wait, with a generous
// bound, until a condition on them holds. Waiting never stands in for an assertion on time: the
// bound only keeps a broken build from hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Eventually.h"
#include "core/EventSink.h"

namespace quillet::testing {

struct RecordedEvent {
  std::string name;
  std::optional<nlohmann::json> arg;  // the first argument, if any
  nlohmann::json::array_t args;       // every argument
};

class RecordingEventSink : public EventSink {
 public:
  static constexpr std::chrono::seconds kBound = kWaitBound;

  void emit(std::string name) override { add({std::move(name), std::nullopt, {}}); }
  void emit(std::string name, nlohmann::json arg) override {
    nlohmann::json::array_t args{arg};
    add({std::move(name), std::move(arg), std::move(args)});
  }
  void emitArgs(std::string name, nlohmann::json::array_t args) override {
    std::optional<nlohmann::json> first;
    if (!args.empty()) first = args.front();
    add({std::move(name), std::move(first), std::move(args)});
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

  // Waits until `pred(events)` holds; false when the bound passed first.
  bool waitUntil(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                 std::chrono::milliseconds bound = kBound) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, bound, [&] { return pred(events_); });
  }

  // Every output piece of `id` joined, in order.
  std::string output(const std::string& id) const {
    std::lock_guard lock(mu_);
    return outputLocked(id);
  }
  bool waitForOutput(const std::string& id, const std::string& needle,
                     std::chrono::milliseconds bound = kBound) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, bound,
                             [&] { return outputLocked(id).find(needle) != std::string::npos; });
  }
  size_t count(const std::string& name) const {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (const auto& e : events_) n += e.name == name;
    return n;
  }
  bool waitForExit(const std::string& id, std::chrono::milliseconds bound = kBound) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, bound, [&] {
      for (const auto& e : events_) {
        if (e.name == "pty:exit:" + id) return true;
      }
      return false;
    });
  }

 private:
  void add(RecordedEvent e) {
    {
      std::lock_guard lock(mu_);
      events_.push_back(std::move(e));
    }
    changed_.notify_all();
  }
  std::string outputLocked(const std::string& id) const {
    std::string out;
    for (const auto& e : events_) {
      if (e.name == "pty:output:" + id && e.arg && e.arg->is_string()) out += e.arg->get<std::string>();
    }
    return out;
  }

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace quillet::testing
