#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/TaskGroup.h"

namespace quillet::platform {

namespace {
constexpr int kBackgroundSteps = 10;
constexpr int kLowestPriority = 19;
}  // namespace

void lowerThisThreadsPriority() noexcept {
  // On Linux a nice value belongs to each thread, and a fork copies the calling thread's.
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, self);
  if (current == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, self, std::min(current + kBackgroundSteps, kLowestPriority));
}

bool beginBackgroundChore(std::stop_token stop, std::chrono::milliseconds delay) {
  // With no wait there is nothing to be stopped during: a stop already asked for ends only a wait.
  if (delay.count() > 0 && !sleepUnlessStopped(std::move(stop), delay)) return false;
  lowerThisThreadsPriority();
  return true;
}

}  // namespace quillet::platform
