// Runs jobs on the GTK main loop from any thread.
//
// Jobs are queued as idle sources on the default main context and always run later on the
// thread that iterates it, never inline: g_main_context_invoke would run a job on the calling
// thread whenever the context happens to be unowned (before the loop starts, after it ends),
// which would let a worker touch the web view.
//
// Ends: close() (loop thread) turns every queued and later job into a no-op, so a source that
// fires in some later loop never reaches an object that is gone.
#pragma once

#include <functional>
#include <memory>

namespace quillet::gtk {

class LoopDispatcher {
 public:
  LoopDispatcher();
  ~LoopDispatcher();
  LoopDispatcher(const LoopDispatcher&) = delete;
  LoopDispatcher& operator=(const LoopDispatcher&) = delete;

  // Any thread. `job` runs on the loop thread unless close() came first.
  void post(std::function<void()> job);

  // Loop thread (or once the loop has ended).
  void close();

 private:
  struct Gate {
    bool open = true;  // read and written on the loop thread only
  };
  std::shared_ptr<Gate> gate_;
};

}  // namespace quillet::gtk
