// The kernel side of the guard: a seccomp filter that hands every removal, replacement and
// emptying of a file to a supervisor in this process (user notification), and the calls the
// supervisor answers with.
//
// What the filter traps (everything else runs at full speed, never reaching the supervisor):
//   unlink, unlinkat, rmdir, rename, renameat, renameat2, truncate, ftruncate, creat, and
//   open/openat only when their flags hold O_TRUNC (checked by the filter itself).
// What it refuses outright, because the flags or paths live where a filter cannot look:
//   openat2 gets ENOSYS (its flags sit in a struct in the caller's memory; every C library
//   falls back to openat when the kernel "lacks" openat2, so nothing is lost), io_uring_setup
//   gets ENOSYS (a ring would run removals without any system call), and open_by_handle_at
//   with O_TRUNC gets EPERM (no path to judge).
// Any other architecture's calls (32-bit entry points) end the process: they would bypass the
// table of call numbers above.
//
// Thread rules: a NotifyFilter is immutable once built and may be shared; installInChild() is
// async-signal-safe (it runs between fork and exec); a NotifyListener is used by one thread.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

// Whether this kernel can run the guard: user notification with "continue" answers
// (Linux ≥ 5.9 for everything used here). Error: the reason, e.g. "seccomp user notification
// is not available: Invalid argument".
Status seccompNotifySupported();

class NotifyFilter {
 public:
  // Error: "cannot build the guard filter: <reason>".
  static Result<NotifyFilter> build();

  const std::vector<sock_filter>& program() const { return program_; }

 private:
  std::vector<sock_filter> program_;
};

// Puts this thread under `filter`: no_new_privs, then the filter with a new listener. Returns
// the listener (close-on-exec), or -errno (EBUSY: a listener already watches this process).
// Async-signal-safe. Whoever holds the listener answers this process's trapped calls: it must
// reach the supervisor and leave this process before anything else runs here.
int installListenerFilter(const NotifyFilter& filter) noexcept;

// In the forked child, before exec: installListenerFilter(), the listener sent over `socket`
// (SCM_RIGHTS) and closed here. Returns 0, or the errno of what failed.
int installInChild(const NotifyFilter& filter, int socket) noexcept;

// Whether `fd` (of this process) is a seccomp listener, so nothing else is served as one.
bool isNotifyListener(int fd);

// What /proc/self/status says of this process: "Seccomp: 2" (a filter is on) and
// "NoNewPrivs: 1". Both false when it cannot be read.
struct OwnFilterState {
  bool filtered = false;
  bool noNewPrivs = false;
};
OwnFilterState ownFilterState();

// Receives the listener the child sent over `socket` (without waiting: the child sent it before
// exec). Error: "guard listener: <reason>".
Result<UniqueFd> receiveListener(int socket);

// One trapped call, decoded. Paths are addresses in the caller's memory.
enum class TrappedOp {
  Remove,      // unlink, unlinkat without AT_REMOVEDIR: `at`/`path`
  RemoveDir,   // rmdir, unlinkat with AT_REMOVEDIR: `at`/`path`
  Rename,      // rename, renameat, renameat2: `at`/`path` onto `at2`/`path2`, `renameFlags`
  Truncate,    // open/openat/creat with O_TRUNC, truncate: `at`/`path`, `length`
  TruncateFd,  // ftruncate: `fd`, `length`
  Other,       // nothing this guard knows (never trapped by our filter)
};

struct TrappedCall {
  std::uint64_t id = 0;
  pid_t pid = 0;
  TrappedOp op = TrappedOp::Other;
  int at = -100;  // AT_FDCWD
  std::uint64_t path = 0;
  int at2 = -100;
  std::uint64_t path2 = 0;
  unsigned renameFlags = 0;
  int fd = -1;
  std::int64_t length = 0;
  bool renameExchange() const;
  bool renameNoReplace() const;
};

// The supervisor's end of one filter. Every call of a tree under that filter waits until it
// is answered; when this object goes away, the kernel fails every trapped call with ENOSYS.
class NotifyListener {
 public:
  explicit NotifyListener(UniqueFd fd);
  NotifyListener(NotifyListener&&) noexcept;
  NotifyListener& operator=(NotifyListener&&) noexcept;
  ~NotifyListener();

  int fd() const { return fd_.get(); }

  // The next trapped call (wait for readability first); nothing when its caller went away
  // before it could be read (nothing to answer). Error: "receive: <reason>".
  Result<std::optional<TrappedCall>> receive();

  // Whether the call `id` is still waiting; false once the caller died (its pid may be reused).
  bool stillWaiting(std::uint64_t id) const;

  // Lets the call run as the caller made it.
  Status allow(std::uint64_t id);
  // Fails the call with `err` (EPERM, EACCES, ...).
  Status refuse(std::uint64_t id, int err);

 private:
  struct Buffers;
  UniqueFd fd_;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace quillet::platform
