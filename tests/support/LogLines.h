// Collects log lines written from any thread (App's logLine, a watcher's log function).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::testing {

class LogLines {
 public:
  void add(const std::string& line) {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // A log function that adds here; `this` must outlive every call of it.
  std::function<void(const std::string&)> writer() {
    return [this](const std::string& line) { add(line); };
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace quillet::testing
