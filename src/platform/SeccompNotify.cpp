/*
 * Holds a process's deleting, renaming and truncating calls in the kernel until a supervisor
 * answers, and provides both ends of that exchange. The filter is first built into a plain BPF
 * program, so the child only has to install it and pass the resulting listener descriptor over a
 * socket. The supervisor wraps that descriptor, receives each held call as a decoded record, and
 * allows or refuses it by its id. Paths in the record are addresses in the calling process's
 * memory, not text.
 */
#include "platform/SeccompNotify.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/UnixSocket.h"

namespace quillet::platform {

namespace {

// RENAME_EXCHANGE / RENAME_NOREPLACE from <linux/fs.h>, which clashes with <sys/mount.h>.
constexpr unsigned kRenameNoReplace = 1U << 0;
constexpr unsigned kRenameExchange = 1U << 1;

// Linux 6.6 lets the listener ask for a synchronous hand-over: the trapped thread wakes the
// supervisor on its own CPU and sleeps, and the answer wakes it the same way, instead of two
// cross-CPU wake-ups per call. Older headers lack the names; older kernels refuse the call,
// which changes nothing but speed.
#ifndef SECCOMP_IOCTL_NOTIF_SET_FLAGS
#define SECCOMP_IOCTL_NOTIF_SET_FLAGS SECCOMP_IOW(4, __u64)
#endif
#ifndef SECCOMP_USER_NOTIF_FD_SYNC_WAKE_UP
#define SECCOMP_USER_NOTIF_FD_SYNC_WAKE_UP (1UL << 0)
#endif

// Releases the libseccomp context on every way out of build(), including the early error returns.
struct FilterContext {
  scmp_filter_ctx ctx = nullptr;
  ~FilterContext() {
    if (ctx) seccomp_release(ctx);
  }
};

int addRule(scmp_filter_ctx ctx, uint32_t action, int nr) { return seccomp_rule_add(ctx, action, nr, 0); }

// Traps the call only when O_TRUNC is set in argument number `flagsArg`, counted from 0: 1 for
// open, 2 for openat, whose first argument is a folder descriptor. O_WRONLY | O_TRUNC masked with
// O_TRUNC matches and is held; O_RDONLY masks to 0 and runs without a trip to the supervisor.
int addTruncRule(scmp_filter_ctx ctx, int nr, unsigned flagsArg) {
  scmp_arg_cmp cmp{flagsArg, SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC};
  return seccomp_rule_add_array(ctx, SCMP_ACT_NOTIFY, nr, 1, &cmp);
}

}  // namespace

bool TrappedCall::renameExchange() const { return (renameFlags & kRenameExchange) != 0; }
bool TrappedCall::renameNoReplace() const { return (renameFlags & kRenameNoReplace) != 0; }

// Only asks the kernel, installing nothing: first whether it knows the notify action, then whether
// it can report the sizes of the structures the listener needs.
Status seccompNotifySupported() {
  uint32_t action = SECCOMP_RET_USER_NOTIF;
  if (::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) != 0) {
    return fail("seccomp user notification is not available: " + errnoText(errno));
  }
  seccomp_notif_sizes sizes{};
  if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
    return fail("seccomp user notification is not available: " + errnoText(errno));
  }
  return ok();
}

Result<NotifyFilter> NotifyFilter::build() {
  // libseccomp returns errors as negative errno values, hence the changed sign.
  auto failed = [](int rc) { return fail("cannot build the guard filter: " + errnoText(-rc)); };
  FilterContext f;
  // Whatever no rule below names runs untouched, so only the listed calls pay for the filter.
  f.ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (!f.ctx) return fail("cannot build the guard filter: out of memory");
  // A 32-bit entry point would dodge the call numbers below.
  if (int rc = seccomp_attr_set(f.ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS); rc < 0) return failed(rc);
  // The child sets no_new_privs itself, before the filter, in one place.
  if (int rc = seccomp_attr_set(f.ctx, SCMP_FLTATR_CTL_NNP, 0); rc < 0) return failed(rc);

  for (const char* name : {"unlink", "unlinkat", "rmdir", "rename", "renameat", "renameat2", "truncate",
                           "ftruncate", "creat"}) {
    int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) continue;  // not on this architecture (arm64 has only the *at forms)
    if (int rc = addRule(f.ctx, SCMP_ACT_NOTIFY, nr); rc < 0) return failed(rc);
  }
  if (int nr = seccomp_syscall_resolve_name("open"); nr != __NR_SCMP_ERROR) {
    if (int rc = addTruncRule(f.ctx, nr, 1); rc < 0) return failed(rc);
  }
  if (int rc = addTruncRule(f.ctx, SCMP_SYS(openat), 2); rc < 0) return failed(rc);
  // openat2 keeps its flags in a structure in memory, which a filter cannot read, so O_TRUNC could
  // not be seen. ENOSYS looks like an older kernel, and programs that try openat2 first can fall
  // back to openat.
  if (int rc = addRule(f.ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2)); rc < 0) return failed(rc);
  // Operations submitted through an io_uring ring do not pass through the system calls filtered
  // here, so no ring may be set up.
  if (int rc = addRule(f.ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup)); rc < 0) return failed(rc);
  {
    // This call names its file by a handle, not by a path the supervisor could look at, so its
    // truncating form is refused at once instead of being held. Its flags are argument 2.
    scmp_arg_cmp cmp{2, SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC};
    if (int rc = seccomp_rule_add_array(f.ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(open_by_handle_at), 1, &cmp); rc < 0)
      return failed(rc);
  }

  // libseccomp 2.5 exports only to a descriptor; a memory file keeps it off the disk.
  UniqueFd mem(::memfd_create("quillet-guard-filter", MFD_CLOEXEC));
  if (!mem) return fail("cannot build the guard filter: " + errnoText(errno));
  if (int rc = seccomp_export_bpf(f.ctx, mem.get()); rc < 0) return failed(rc);
  // The end position is the program's size in bytes and must be a whole number of 8-byte
  // instructions: 800 bytes make 100.
  off_t size = ::lseek(mem.get(), 0, SEEK_END);
  if (size <= 0 || size % static_cast<off_t>(sizeof(sock_filter)) != 0) {
    return fail("cannot build the guard filter: unexpected program size");
  }
  NotifyFilter out;
  out.program_.resize(static_cast<size_t>(size) / sizeof(sock_filter));
  // Reads from offset 0 explicitly, because the export and the seek left the file position at the
  // end.
  if (::pread(mem.get(), out.program_.data(), static_cast<size_t>(size), 0) != size) {
    return fail("cannot build the guard filter: " + errnoText(errno));
  }
  return out;
}

// Returns the listener descriptor, or a negative errno. The kernel demands no_new_privs from an
// unprivileged caller before it accepts a filter, so the order is fixed. Neither step can be
// undone.
int installListenerFilter(const NotifyFilter& filter) noexcept {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -errno;
  sock_fprog prog{};
  prog.len = static_cast<unsigned short>(filter.program().size());
  prog.filter = const_cast<sock_filter*>(filter.program().data());
  long listener = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog);
  if (listener < 0) return -errno;
  return static_cast<int>(listener);
}

// Returns a positive errno when installing fails, otherwise the result of sending. The filter is
// already active during the hand-over, so nothing here may make a held call: nobody could answer
// it before the listener arrives.
int installInChild(const NotifyFilter& filter, int socket) noexcept {
  int fd = installListenerFilter(filter);
  if (fd < 0) return -fd;
  const int fds[] = {fd};
  int err = sendWithFds(socket, "g", fds);
  // The child must not keep its own end: the supervisor's copy alone decides whether calls pass.
  ::close(fd);
  return err;
}

Result<UniqueFd> receiveListener(int socket) {
  auto message = receiveWithFds(socket, 1, 1, 0);
  if (!message) return fail("guard listener", message.error());
  // A message can arrive without a descriptor attached, so its arrival alone proves nothing.
  if (message->fds.size() != 1) return fail("guard listener: not sent");
  return std::move(message->fds.front());
}

bool isNotifyListener(int fd) {
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  // readlink adds no terminator, so the length comes from its result. The kernel gives this link
  // text to seccomp listeners, which tells them from any other descriptor.
  return n > 0 && std::string_view(target, static_cast<size_t>(n)) == "anon_inode:seccomp notify";
}

OwnFilterState ownFilterState() {
  OwnFilterState out;
  auto status = readFile("/proc/self/status");
  if (!status) return out;
  auto field = [&](std::string_view name) -> std::string_view {
    // The newline before and the colon after make the whole name match, so "Seccomp" does not find
    // "Seccomp_filters". The value is then sought name.size() + 2 characters on, past both.
    size_t at = status->find("\n" + std::string(name) + ":");
    if (at == std::string::npos) return {};
    at += name.size() + 2;
    while (at < status->size() && ((*status)[at] == ' ' || (*status)[at] == '\t')) ++at;
    size_t end = status->find('\n', at);
    return std::string_view(*status).substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  // Mode 2 is filter mode; 0 means no seccomp and 1 the strict mode. If the status file cannot be
  // read, the defaults are returned.
  out.filtered = field("Seccomp") == "2";
  out.noNewPrivs = field("NoNewPrivs") == "1";
  return out;
}

// One request and one reply buffer, reused for every call. Two threads must therefore not receive
// on the same listener at once, nor answer on it at once.
struct NotifyListener::Buffers {
  seccomp_notif* req = nullptr;
  seccomp_notif_resp* resp = nullptr;
  size_t size = 0;  // of *req, as the running kernel has it
  ~Buffers() { seccomp_notify_free(req, resp); }
};

NotifyListener::NotifyListener(UniqueFd fd) : fd_(std::move(fd)), buffers_(std::make_unique<Buffers>()) {
  if (fd_) (void)::ioctl(fd_.get(), SECCOMP_IOCTL_NOTIF_SET_FLAGS, SECCOMP_USER_NOTIF_FD_SYNC_WAKE_UP);
  // Sized by the running kernel; a failure leaves null buffers and receive() reports it.
  seccomp_notif_sizes sizes{};
  if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0 ||
      seccomp_notify_alloc(&buffers_->req, &buffers_->resp) != 0) {
    buffers_->req = nullptr;
    buffers_->resp = nullptr;
    return;
  }
  buffers_->size = std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif));
}
// Defaulted here rather than in the class, because destroying the owned Buffers needs its full
// definition.
NotifyListener::NotifyListener(NotifyListener&&) noexcept = default;
NotifyListener& NotifyListener::operator=(NotifyListener&&) noexcept = default;
NotifyListener::~NotifyListener() = default;

Result<std::optional<TrappedCall>> NotifyListener::receive() {
  if (!buffers_->req) return fail("receive: out of memory");
  // The kernel wants the buffer zeroed, and it is as large as the running kernel says.
  std::memset(buffers_->req, 0, buffers_->size);
  if (int rc = seccomp_notify_receive(fd_.get(), buffers_->req); rc < 0) {
    // ENOENT means the waiting thread was gone before its call could be read. Like an interrupted
    // wait, that gives an empty result, not an error, and the caller can receive again.
    if (rc == -ENOENT || rc == -EINTR) return std::optional<TrappedCall>();
    return fail("receive: " + errnoText(-rc));
  }
  const seccomp_notif& n = *buffers_->req;
  TrappedCall call;
  call.id = n.id;
  call.pid = static_cast<pid_t>(n.pid);
  const auto* a = n.data.args;
  // Arguments arrive as 64-bit values, but descriptors are signed 32-bit. AT_FDCWD may come as
  // 4294967196; cutting it to 32 bits gives back -100.
  auto asInt = [](uint64_t v) { return static_cast<int>(static_cast<int32_t>(v)); };
  const long nr = n.data.nr;
  switch (nr) {
#ifdef __NR_unlink
    case __NR_unlink: call.op = TrappedOp::Remove; call.path = a[0]; break;
    case __NR_rmdir: call.op = TrappedOp::RemoveDir; call.path = a[0]; break;
    case __NR_rename: call.op = TrappedOp::Rename; call.path = a[0]; call.path2 = a[1]; break;
    case __NR_creat: call.op = TrappedOp::Truncate; call.path = a[0]; break;
    // The filter holds open only when O_TRUNC is set, so the flags need no second look; creat
    // always truncates.
    case __NR_open: call.op = TrappedOp::Truncate; call.path = a[0]; break;
#endif
    case __NR_unlinkat:
      // unlinkat does the work of both unlink and rmdir, and only this flag tells which.
      call.op = (a[2] & AT_REMOVEDIR) ? TrappedOp::RemoveDir : TrappedOp::Remove;
      call.at = asInt(a[0]);
      call.path = a[1];
      break;
    case __NR_renameat:
    case __NR_renameat2:
      call.op = TrappedOp::Rename;
      call.at = asInt(a[0]);
      call.path = a[1];
      call.at2 = asInt(a[2]);
      call.path2 = a[3];
      // renameat has no fifth argument, so that slot holds nothing meaningful and must not be read
      // as flags.
      call.renameFlags = nr == __NR_renameat2 ? static_cast<unsigned>(a[4]) : 0;
      break;
    case __NR_openat: call.op = TrappedOp::Truncate; call.at = asInt(a[0]); call.path = a[1]; break;
    case __NR_truncate: call.op = TrappedOp::Truncate; call.path = a[0]; call.length = static_cast<int64_t>(a[1]); break;
    // The descriptor number belongs to the trapped process and means nothing in the supervisor's
    // own table.
    case __NR_ftruncate: call.op = TrappedOp::TruncateFd; call.fd = asInt(a[0]); call.length = static_cast<int64_t>(a[1]); break;
    default: call.op = TrappedOp::Other; break;
  }
  return std::optional<TrappedCall>(call);
}

// Once the trapped thread dies its pid can be reused. Asking this after looking something up
// through the pid shows whether the lookup still concerned the same caller.
bool NotifyListener::stillWaiting(std::uint64_t id) const { return seccomp_notify_id_valid(fd_.get(), id) == 0; }

// Lets the kernel carry out the call as the caller made it. Call this only after receive() has
// returned a call, since the reply buffer is used unchecked. The reply is cleared first because
// the kernel rejects a continue answer that carries an error or a value.
Status NotifyListener::allow(std::uint64_t id) {
  seccomp_notif_resp& r = *buffers_->resp;
  r = {};
  r.id = id;
  r.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  if (int rc = seccomp_notify_respond(fd_.get(), &r); rc < 0) return fail("respond: " + errnoText(-rc));
  return ok();
}

Status NotifyListener::refuse(std::uint64_t id, int err) {
  seccomp_notif_resp& r = *buffers_->resp;
  r = {};
  r.id = id;
  // The kernel expects a negative errno: EPERM is stored as -1 and the caller sees its call fail
  // with EPERM. An `err` of 0 would report success without the call having run.
  r.error = -err;
  if (int rc = seccomp_notify_respond(fd_.get(), &r); rc < 0) return fail("respond: " + errnoText(-rc));
  return ok();
}

}  // namespace quillet::platform
