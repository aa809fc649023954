/*
 * Ends a session by interrupting its PTY, then killing the child without waiting for it.
 */
#include "terminal/Session.h"

#include <signal.h>

namespace quillet::terminal {

Session::Session(std::string id, std::shared_ptr<platform::Pty> pty)
    : id_(std::move(id)), pty_(std::move(pty)) {}

void Session::close() const {
  pty_->interrupt();
  pty_->child().kill(SIGKILL);
}

}  // namespace quillet::terminal
