// Waiting on many descriptors at once from one thread, and a wake-up another thread can ring.
#pragma once

#include <vector>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

// An eventfd: ring() from any thread makes fd() readable until drain().
class Wakeup {
 public:
  // Error: "eventfd: <reason>".
  static Result<Wakeup> make();
  int fd() const { return fd_.get(); }
  void ring() const;
  void drain() const;

 private:
  UniqueFd fd_;
};

struct WaitItem {
  int fd = -1;
  bool readable = false;  // set by waitAny
  bool hungUp = false;    // set by waitAny (the other side is gone, or an error)
};

// Blocks until at least one item is readable or hung up, then marks them. EINTR is retried.
// Error: "poll: <reason>".
Status waitAny(std::vector<WaitItem>& items);

}  // namespace quillet::platform
