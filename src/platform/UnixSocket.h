// Local sockets between processes of one user: a listening socket at a path, a connection to
// it, who is on the other end, and messages that carry descriptors along (SCM_RIGHTS).
//
// Every socket is SOCK_SEQPACKET: one send is one message, read whole, so a request and its
// descriptors arrive together or not at all. Every descriptor made here is close-on-exec.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

// A listening socket at a path, non-blocking (for a thread that waits on it with others); the
// socket file goes with it.
class LocalListener {
 public:
  // A stale socket file at `path` is replaced. Errors: "listen <path>: <reason>",
  // "listen <path>: path too long".
  static Result<LocalListener> open(const std::string& path);
  LocalListener(LocalListener&&) noexcept;
  LocalListener& operator=(LocalListener&&) noexcept;
  ~LocalListener();

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

 private:
  LocalListener(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::string path_;
};

// A name for a file of this process among those of its other instances: <stem>-<pid><suffix>.
std::string perProcessName(std::string_view stem, std::string_view suffix);

// Removes from `folder` the sockets named as perProcessName names them whose process has ended
// (an instance that crashed leaves its socket behind). Anything else is left alone; a folder
// that cannot be read is not an error.
void removeStaleProcessSockets(const std::string& folder, std::string_view stem, std::string_view suffix);

// The next waiting connection, or an empty descriptor when there is none. Error: "accept: <reason>".
Result<UniqueFd> acceptLocal(int listening);

// A blocking connection to the socket at `path`. Error: "<reason>" (strerror text, or "path
// too long").
Result<UniqueFd> connectLocal(const std::string& path);

// Who connected: the process and user ids the kernel recorded at connect time.
struct PeerIds {
  pid_t pid = 0;
  uid_t uid = 0;
  bool sameUser = false;  // the peer's user is our effective user
};
// Error: "peer: <reason>".
Result<PeerIds> peerOf(int socket);

// One message and the descriptors that came with it (ours now).
struct FdMessage {
  std::string data;
  std::vector<UniqueFd> fds;
};

// Sends `data` (not empty) with `fds` (at most 4) as one message. Async-signal-safe: it runs
// between fork and exec. Returns 0, or the errno of what failed.
int sendWithFds(int socket, std::string_view data, std::span<const int> fds) noexcept;

// Receives one message of at most `maxData` bytes with at most `maxFds` descriptors, waiting
// up to `timeoutMs` (0: not at all, -1: for ever). A longer message or more descriptors is an
// error (and what came is closed). Errors: "timed out", "closed", "message too long", "too many
// descriptors", "<reason>".
Result<FdMessage> receiveWithFds(int socket, std::size_t maxData, std::size_t maxFds, int timeoutMs);

}  // namespace quillet::platform
