// The adapter that runs the Claude CLI in its stream-json mode: user messages and control lines
// go to the child's standard input, one JSON object per line; its standard output is translated
// into RuntimeEvents and its standard error lines become "error" events.
//
// Tasks: a writer (the only one writing standard input), a reader for standard output, one for
// standard error, and a waiter. The child leads a process group of its own, so everything it
// starts can be ended with it.
//
// How a session ends, in every case the same order: the child exits (by itself, after its input
// was closed, or killed), the waiter kills whatever is left of its process group so the readers
// see end of file, joins them, sends "session.exited" and closes the event queue. No event
// follows "session.exited" and no line the child wrote is lost.
//
// Ways to end: stop() (denies waiting approvals, closes the input, waits up to kStopGrace, then
// kills the group); the child exiting by itself; the destructor (stop(), then joins every task).
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "chat/Adapter.h"
#include "chat/ClaudeTranslator.h"
#include "chat/EventQueue.h"
#include "chat/PromptQueue.h"
#include "platform/LineReader.h"
#include "platform/PipedChild.h"

namespace quillet::chat {

struct ClaudeAdapterOptions {
  size_t eventCapacity = 256;
  size_t promptCapacity = 32;
  std::string home;  // for the fallback locations and the command path
  // How long stop() lets the CLI end by itself after its input is closed.
  std::chrono::milliseconds stopGrace{2000};
};

class ClaudeCLI final : public Adapter {
 public:
  explicit ClaudeCLI(ClaudeAdapterOptions options);
  ~ClaudeCLI() override;
  ClaudeCLI(const ClaudeCLI&) = delete;
  ClaudeCLI& operator=(const ClaudeCLI&) = delete;

  // Errors: "claude not found on PATH", "stdin pipe: %w", "stdout pipe: %w", "stderr pipe: %w",
  // "start claude: %w".
  Status start(const AdapterConfig& config) override;
  std::optional<RuntimeEvent> nextEvent() override;
  // Sends the CLI's own interrupt request: the turn ends and the session takes the next message.
  Status interrupt() override;
  // decision "allow" or "deny". Errors: "no pending approval: %s", "unknown decision: %s".
  Status respondToApproval(const std::string& approvalId, const std::string& decision) override;
  // Errors: "prompt queue full", "claude is not running".
  Status sendMessage(const std::string& text) override;
  Status stop() override;

  // The child's process id (its process group too); -1 before start.
  int pid() const { return child_ ? child_->pid() : -1; }

 private:
  void emit(RuntimeEvent ev);
  void emitError(std::string text);
  void readerDone();
  void writeLoop();
  void readLoop();
  void readStderr();
  void waitLoop();
  void handleLine(std::string_view line);
  void killGroup();

  ClaudeAdapterOptions options_;
  EventQueue events_;
  PromptQueue prompts_;
  ClaudeTranslator translator_;  // the stdout reader's own

  std::optional<platform::PipedChild> child_;  // set once by start(), before any task runs
  std::unique_ptr<platform::LineReader> outReader_;
  std::unique_ptr<platform::LineReader> errReader_;

  std::mutex pendingMu_;  // guards pending_
  std::map<std::string, nlohmann::json> pending_;  // approval id -> the tool input it asked about

  std::mutex mu_;  // guards the fields below
  std::condition_variable exitedCv_;
  bool started_ = false;
  bool closed_ = false;        // stop() was called
  bool exited_ = false;        // the child has exited (not yet reaped until the waiter is done)
  bool writerGone_ = false;    // the writer ended: nothing more reaches the child
  unsigned interrupts_ = 0;
  int readersDone_ = 0;

  std::jthread stdoutTask_;
  std::jthread stderrTask_;
  std::jthread writerTask_;
  std::jthread waitTask_;  // last: joins the readers
};

}  // namespace quillet::chat
