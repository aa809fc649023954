// Threads that run page calls, several at once. The pool grows when every worker is busy (a
// call may wait minutes for an installer or a dialog) up to a fixed ceiling, so one slow call
// never holds up the others.
//
// Ends: the destructor stops intake, lets running tasks finish, and joins every thread; tasks
// still queued then are dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::bridge {

class WorkerPool {
 public:
  explicit WorkerPool(size_t initialThreads = 4, size_t maxThreads = 64);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread. Ignored after the pool has begun to stop.
  void post(std::function<void()> task);

 private:
  void run();
  void startThreadLocked();

  const size_t maxThreads_;
  std::mutex mu_;
  std::condition_variable work_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace quillet::bridge
