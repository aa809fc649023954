/*
 * Runs one installer command on its own pseudo-terminal and hands its output on in pieces. start()
 * spawns the command and registers a session that shares the Pty with the new object. run() then
 * waits for the command on the calling thread while a second thread reads, and the two meet
 * through a flag and a condition variable. stop() breaks off both the wait and the read.
 */
#include "setup/InstallerTerminal.h"

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "terminal/TerminalText.h"

namespace quillet::setup {

Result<std::unique_ptr<InstallerTerminal>> InstallerTerminal::start(terminal::TerminalService& terminal,
                                                                    InstallerLaunch launch) {
  platform::SpawnSpec spec;
  spec.argv = std::move(launch.argv);
  spec.env = std::move(launch.env);
  spec.workDir = std::move(launch.workDir);
  auto pty = platform::Pty::start(spec, launch.size);
  if (!pty) return std::unexpected(pty.error());
  std::shared_ptr<platform::Pty> shared = std::move(*pty);
  auto session = std::make_shared<terminal::Session>(launch.sessionId, shared);
  terminal.RegisterSession(session);
  return std::make_unique<InstallerTerminal>(terminal, std::move(shared), std::move(session));
}

InstallerTerminal::InstallerTerminal(terminal::TerminalService& terminal, std::shared_ptr<platform::Pty> pty,
                                     std::shared_ptr<terminal::Session> session)
    : terminal_(terminal), pty_(std::move(pty)), session_(std::move(session)) {}

InstallerTerminal::~InstallerTerminal() {
  stop();
  terminal_.UnregisterSession(session_);
}

void InstallerTerminal::stop() {
  // The group kill reaches the helpers the command started, the second kill the command itself,
  // and interrupt() wakes a reader that is blocked.
  pty_->child().killGroup(SIGKILL);
  pty_->child().kill(SIGKILL);
  pty_->interrupt();
}

platform::ExitStatus InstallerTerminal::run(const OutputFn& onOutput) {
  std::mutex mu;
  std::condition_variable drained;
  bool readerDone = false;
  // The thread uses the three locals above by reference, so they are declared first and outlive
  // it.
  std::jthread reader([&] {
    std::string buf(kReadSize, '\0');
    std::string carry;
    for (;;) {
      auto n = pty_->read(buf.data(), buf.size());
      if (!n || *n == 0) break;
      std::string data = std::move(carry);
      carry.clear();
      data.append(buf.data(), *n);
      // keep is the length of the part made of whole characters. If 4096 bytes end with the first
      // two bytes of a four-byte emoji, keep is 4094, and those two bytes wait in carry to lead
      // the next piece.
      const size_t keep = terminal::trimIncompleteUTF8(data);
      carry.assign(data, keep);
      data.resize(keep);
      if (!data.empty()) onOutput(data);
    }
    // Output that ended in the middle of a character is passed on as it is rather than lost.
    if (!carry.empty()) onOutput(carry);
    {
      std::lock_guard lock(mu);
      readerDone = true;
    }
    drained.notify_all();
  });

  // The exit status is taken before the drain, so a hangup sent to leftover processes below can't
  // change it.
  const platform::ExitStatus status = pty_->child().wait();
  {
    std::unique_lock lock(mu);
    if (!drained.wait_for(lock, kDrainLimit, [&] { return readerDone; })) {
      // Something the command left behind still holds the terminal open; stop waiting for it.
      lock.unlock();
      pty_->child().killGroup(SIGHUP);
      pty_->interrupt();
    }
  }
  reader.join();
  // Comes after the join, so the session stays registered until the last piece has been delivered.
  terminal_.UnregisterSession(session_);
  return status;
}

}  // namespace quillet::setup
