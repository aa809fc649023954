/*
 * Workers sleep on one condition variable and take tasks from a shared queue in posting order,
 * running each with the lock released. A task's exception is printed and its worker carries on.
 */
#include "bridge/WorkerPool.h"

#include <cstdio>
#include <exception>

namespace quillet::bridge {

WorkerPool::WorkerPool(size_t initialThreads, size_t maxThreads) : maxThreads_(maxThreads) {
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < initialThreads && i < maxThreads_; ++i) startThreadLocked();
}

WorkerPool::~WorkerPool() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Moved out so that joining happens without mu_, which each worker must reacquire before it
    // can exit.
    threads.swap(threads_);
  }
  work_.notify_all();
  threads.clear();  // joins
}

void WorkerPool::startThreadLocked() { threads_.emplace_back([this] { run(); }); }

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    // A woken worker counts as idle until it takes its task, so both numbers stay comparable: one
    // idle and two queued starts another thread.
    if (idle_ < tasks_.size() && threads_.size() < maxThreads_) startThreadLocked();
  }
  work_.notify_one();
}

void WorkerPool::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (stopping_) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bridge: task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "bridge: task failed\n");
    }
    lock.lock();
  }
}

}  // namespace quillet::bridge
