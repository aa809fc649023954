// Byte streams between this process and a child: pipes, socket pairs and whole writes to them.
#pragma once

#include <string_view>
#include <utility>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

// {read end, write end}, both close-on-exec. Error: "pipe: <reason>".
Result<std::pair<UniqueFd, UniqueFd>> makePipe();

// Two connected stream sockets, both close-on-exec. A child's standard input made of one lets a
// write to a child that has gone fail with EPIPE instead of raising SIGPIPE, and lets another
// thread end a write that blocks. Error: "socketpair: <reason>".
Result<std::pair<UniqueFd, UniqueFd>> makeSocketPair();

// Sends every byte, going on after short writes and interruptions; never raises SIGPIPE.
// Error: the system's description ("Broken pipe").
Status sendAll(int fd, std::string_view bytes);

// No more writes on the socket: the peer reads end of file, and a send blocked in another
// thread returns an error.
void shutdownWrite(int fd);

}  // namespace quillet::platform
