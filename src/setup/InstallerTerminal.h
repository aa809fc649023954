// One installer command on a pseudo-terminal of its own, registered with the terminal service
// under a "setup-" id so that the page's keystrokes and size reach it.
//
// run() reads the output on a reader thread, in whole UTF-8 characters (installers print emoji),
// while the calling thread waits for the command. Once it has exited, the output still in the
// terminal is drained for a bounded time (a background child may keep the terminal open), the
// reader is joined and the session unregistered, so every piece of output is handed over before
// run() returns.
//
// Ends: run() returning (command ended), or stop() from any thread, which kills the command and
// its process group and wakes the reader; the destructor does the same and joins.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "platform/ChildProcess.h"
#include "platform/Pty.h"
#include "terminal/Session.h"
#include "terminal/TerminalService.h"

namespace quillet::setup {

struct InstallerLaunch {
  std::string sessionId;          // "setup-<id>" or "setup-ai-<id>"
  std::vector<std::string> argv;  // the shell and its command line
  std::vector<std::string> env;
  std::string workDir;
  platform::PtySize size{24, 80};
};

class InstallerTerminal {
 public:
  static constexpr size_t kReadSize = 4096;
  // How long output may still arrive after the command exited.
  static constexpr std::chrono::milliseconds kDrainLimit{2000};

  // Starts the command and registers its session. Error: the start failure's text.
  static Result<std::unique_ptr<InstallerTerminal>> start(terminal::TerminalService& terminal,
                                                           InstallerLaunch launch);
  // Use start().
  InstallerTerminal(terminal::TerminalService& terminal, std::shared_ptr<platform::Pty> pty,
                    std::shared_ptr<terminal::Session> session);
  ~InstallerTerminal();
  InstallerTerminal(const InstallerTerminal&) = delete;
  InstallerTerminal& operator=(const InstallerTerminal&) = delete;

  // `onOutput` runs on the reader thread for each piece of output, in order.
  using OutputFn = std::function<void(const std::string& piece)>;
  platform::ExitStatus run(const OutputFn& onOutput);

  // Typed input (prompt answers). Any thread.
  Status write(std::string_view data) { return pty_->write(data); }
  // Whether the terminal echoes input; off while a program reads a password.
  bool echoing() const { return pty_->echoing(); }
  // Kills the command and everything in its process group, and stops reading. Any thread.
  void stop();

 private:
  terminal::TerminalService& terminal_;
  std::shared_ptr<platform::Pty> pty_;
  std::shared_ptr<terminal::Session> session_;
};

}  // namespace quillet::setup
