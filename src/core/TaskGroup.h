// Background tasks that must not outlive their owner: each runs on its own thread with a stop
// token, and the group can be stopped as a whole (every token signalled, every thread joined).
// After stopAll() no new task starts, so nothing started by the owner runs once it has shut down.
//
// Ends: stopAll() or the destructor. Finished threads are joined when the next task starts.
// Thread rule: any thread; a task must not call stopAll() of its own group.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <atomic>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quillet {

class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup() { stopAll(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts `task` on a new thread; false (and nothing started) once the group was stopped.
  bool start(std::function<void(std::stop_token)> task) {
    std::list<Entry> finished;
    std::lock_guard lock(mu_);
    if (stopped_) return false;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->done->load(std::memory_order_acquire)) {
        finished.splice(finished.end(), tasks_, it++);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks_.push_back(Entry{done, std::jthread([task = std::move(task), done](std::stop_token stop) {
                             task(stop);
                             done->store(true, std::memory_order_release);
                           })});
    return true;
  }

  // Signals every task to stop and waits for all of them; later start() calls do nothing.
  void stopAll() {
    std::list<Entry> running;
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
      running.swap(tasks_);
    }
    for (auto& e : running) e.thread.request_stop();
    running.clear();  // joins
  }

  bool stopped() const {
    std::lock_guard lock(mu_);
    return stopped_;
  }

 private:
  struct Entry {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  mutable std::mutex mu_;
  bool stopped_ = false;
  std::list<Entry> tasks_;
};

// Waits `d` unless `stop` is signalled first; false when it was.
inline bool sleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds d) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace quillet
