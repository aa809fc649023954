// Runs tasks on a worker pool so that tasks posted under one key run one at a time, in the order
// they were posted, while tasks under other keys run beside them. Keystrokes for one terminal
// must reach it in the order they were typed, however many workers the pool has.
//
// Thread rule: post() from any thread. The lanes must outlive the pool's last task (declare the
// pool after them, so it is joined first).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "bridge/WorkerPool.h"

namespace quillet::bridge {

class SerialLanes {
 public:
  explicit SerialLanes(WorkerPool& pool) : pool_(pool) {}

  void post(const std::string& key, std::function<void()> task);

 private:
  void drain(const std::string& key);

  WorkerPool& pool_;
  std::mutex mu_;
  // A key is present while its lane runs; the deque holds what waits behind the running task.
  std::map<std::string, std::deque<std::function<void()>>> waiting_;
};

}  // namespace quillet::bridge
