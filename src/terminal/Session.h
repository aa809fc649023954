// One live terminal in the registry: the id the page (or an installer) chose, and the PTY with
// the process on it. Sessions started by the terminal service have a reader of ours; installers
// register sessions they read themselves, so the page's input and resize calls reach them too.
//
// Thread rules: any thread. write() and resize() go straight to the PTY; close() only stops
// intake and kills the child, the reader of the session does the rest (exit event, reaping).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "platform/Pty.h"

namespace quillet::terminal {

class Session {
 public:
  Session(std::string id, std::shared_ptr<platform::Pty> pty);

  const std::string& id() const { return id_; }
  platform::Pty& pty() const { return *pty_; }

  Status write(std::string_view data) const { return pty_->write(data); }
  Status resize(uint16_t rows, uint16_t cols) const { return pty_->resize({rows, cols}); }
  void close() const;

 private:
  const std::string id_;
  const std::shared_ptr<platform::Pty> pty_;
};

}  // namespace quillet::terminal
