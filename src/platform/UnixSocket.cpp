/*
 * Opens, accepts and connects Unix-domain packet sockets, and passes file descriptors across them
 * beside the data. A listener keeps its path as the claim on the socket file: the object that
 * holds a non-empty path unlinks the file when it ends. Accepted and connected sockets come back
 * as owned descriptors, while sending, receiving and asking for the peer take a plain number and
 * leave ownership with the caller. Both directions of a message share one descriptor limit, which
 * sizes their control buffers.
 */
#include "platform/UnixSocket.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/PathOps.h"

namespace quillet::platform {

namespace {

// The receive buffer has room for exactly this many, so a caller's larger maxFds gains nothing:
// the kernel cuts the control data and the message is refused.
constexpr std::size_t kMaxFds = 4;

// The path must leave room for its closing NUL: with Linux's 108-byte sun_path, 107 characters fit
// and 108 do not. Cutting it short would name a different file.
bool fillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

Result<LocalListener> LocalListener::open(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return fail("listen " + path + ": path too long");
  // Non-blocking matters to acceptLocal, which would otherwise hang when a client seen by poll has
  // gone before the accept.
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fail("listen " + path + ": " + errnoText(errno));
  // A socket file left by an app that ended does not answer; a new one takes its place.
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 16) != 0) {
    return fail("listen " + path + ": " + errnoText(errno));
  }
  return LocalListener(std::move(fd), path);
}

// The path must leave the other object too: emptied, it stops that object's destructor from
// unlinking a socket file still in use.
LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, std::string())) {}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
  if (this != &other) {
    // The replaced listener's file goes while its path is still known. Without the self-check
    // above, assigning an object to itself would unlink its own live socket.
    if (!path_.empty()) ::unlink(path_.c_str());
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

LocalListener::~LocalListener() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string perProcessName(std::string_view stem, std::string_view suffix) {
  return std::string(stem) + "-" + std::to_string(::getpid()) + std::string(suffix);
}

void removeStaleProcessSockets(const std::string& folder, std::string_view stem, std::string_view suffix) {
  auto entries = readDirectory(folder);
  if (!entries) return;
  const std::string prefix = std::string(stem) + "-";
  for (const auto& entry : *entries) {
    const std::string& name = entry.name;
    // With stem "app" and suffix ".sock", "app-412.sock" leaves the digits "412". The size test
    // drops "app-.sock" and keeps the length below from wrapping when prefix and suffix overlap in
    // a short name.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits reach at most 999,999,999, which fits a 32-bit pid_t, so neither the conversion
    // nor the cast overflows.
    if (digits.size() > 9 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) continue;
    // Signal 0 delivers nothing and only asks whether the process exists. Zero is refused first
    // because kill would take it as the caller's own process group.
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Alive, or someone else's process: its socket stays.
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + name;
    struct stat st{};
    // lstat examines the entry itself, so a regular file or a symbolic link with a matching name
    // stays.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  }
}

Result<UniqueFd> acceptLocal(int listening) {
  int fd;
  do {
    // On Linux the new socket does not inherit the listener's non-blocking flag, so the connection
    // returned here blocks.
    fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return UniqueFd();
    return fail("accept: " + errnoText(errno));
  }
  return UniqueFd(fd);
}

Result<UniqueFd> connectLocal(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return fail("path too long");
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) return fail(errnoText(errno));
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(errnoText(errno));
  return fd;
}

Result<PeerIds> peerOf(int socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return fail("peer: " + errnoText(errno));
  return PeerIds{cred.pid, cred.uid, cred.uid == ::geteuid()};
}

// Uses stack storage only and reports a number, because building an error text would allocate
// memory. Empty data is refused since the receiver takes a zero-byte read for a closed connection.
int sendWithFds(int socket, std::string_view data, std::span<const int> fds) noexcept {
  if (data.empty() || fds.size() > kMaxFds) return EINVAL;
  iovec iov{const_cast<char*>(data.data()), data.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (!fds.empty()) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
  }
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE result; a SIGPIPE would end the process by
    // default.
    sent = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return errno;
  return static_cast<std::size_t>(sent) == data.size() ? 0 : EMSGSIZE;
}

Result<FdMessage> receiveWithFds(int socket, std::size_t maxData, std::size_t maxFds, int timeoutMs) {
  if (timeoutMs != 0) {
    pollfd p{socket, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return fail(errnoText(errno));
    if (rc == 0) return fail("timed out");
  }
  FdMessage out;
  // One byte more than allowed tells a message that is too long (it comes truncated).
  out.data.resize(maxData + 1);
  iovec iov{out.data.data(), out.data.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t got;
  do {
    // Even on a blocking socket this returns at once, so a message taken by another reader after
    // the poll cannot stall the caller.
    got = ::recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(errnoText(errno));
  // Whatever descriptors came are ours from here on, so every way out closes them.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The payload is a packed array of ints: 12 bytes after the header mean 3 descriptors.
    const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < n; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      out.fds.emplace_back(fd);
    }
  }
  if (got == 0) return fail("closed");
  if (static_cast<std::size_t>(got) > maxData || (msg.msg_flags & MSG_TRUNC)) return fail("message too long");
  if ((msg.msg_flags & MSG_CTRUNC) || out.fds.size() > maxFds) return fail("too many descriptors");
  out.data.resize(static_cast<std::size_t>(got));
  return out;
}

}  // namespace quillet::platform
