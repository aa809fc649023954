/*
 * Runs the Claude CLI on its own PTY through a timed script and saves its raw output as a log. A
 * reader thread collects the output and feeds it to the trust answerer, while the calling thread
 * types, sleeps and then shuts everything down. The shutdown order matters: kill, wait for the
 * reader, interrupt, join, reap, and only then write the log.
 */
#include "terminal/ChatParserTest.h"

#include <signal.h>

#include <future>
#include <mutex>
#include <thread>

#include "platform/CommandEnv.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "platform/Pty.h"
#include "platform/TempFolder.h"
#include "terminal/TrustAnswerer.h"

namespace quillet::terminal {

namespace {

constexpr platform::PtySize kParserTermSize{40, 160};
constexpr const char* kLogName = "test-session.log";

EnvList parserTestEnv() {
  EnvList env = enrichCommandEnv(processEnv(), {});
  setEnvValue(env, "TERM", "xterm-256color");
  setEnvValue(env, "COLORTERM", "truecolor");
  // The '=' is part of the match, so only the variable with exactly this name is removed.
  std::erase_if(env, [](const std::string& e) { return e.starts_with("CLAUDECODE="); });
  return env;
}

// Everything the tool printed, filled by the reader thread.
struct Capture {
  std::mutex mu;
  std::string bytes;
};

}  // namespace

Result<std::string> runChatParserTest(const std::string& debugDir, std::string prompt,
                                      int waitSeconds, const ChatParserScript& script) {
  if (prompt.empty()) prompt = kDefaultParserPrompt;
  if (waitSeconds <= 0) waitSeconds = kDefaultParserWaitSeconds;
  const std::string claude = platform::lookupCommand("claude", {.commonFolders = true});
  if (claude.empty()) {
    return fail("claude not found on PATH: exec: \"claude\": executable file not found in $PATH");
  }
  // Checked before the tool starts, so a run is not spent on output that has nowhere to go.
  if (debugDir.empty()) return fail("write: cannot find home dir: $HOME is not defined");

  auto folder = platform::TempFolder::create("quillet-parser-test-");
  if (!folder) return fail("failed to start pty", folder.error());
  platform::SpawnSpec spec;
  spec.argv = {claude};
  spec.env = parserTestEnv();
  spec.workDir = folder->path();
  auto started = platform::Pty::start(spec, kParserTermSize);
  if (!started) return fail("failed to start pty", started.error());
  std::shared_ptr<platform::Pty> pty = std::move(*started);

  Capture capture;
  std::promise<void> readerDone;
  std::future<void> readerFinished = readerDone.get_future();
  // The thread uses capture by reference, so it must be joined before this function returns. The
  // lambda is mutable because set_value changes the promise it owns.
  std::jthread reader([pty, &capture, done = std::move(readerDone)]() mutable {
    TrustAnswerer trust([pty](std::string_view keys) { return pty->write(keys); });
    std::string buf(8192, '\0');
    for (;;) {
      auto n = pty->read(buf.data(), buf.size());
      if (!n || *n == 0) break;
      std::string_view piece(buf.data(), *n);
      {
        std::lock_guard lock(capture.mu);
        capture.bytes.append(piece);
      }
      trust.observe(piece);
    }
    trust.cancel();
    done.set_value();
  });

  // With the defaults the script takes 8 + 20 + 2 = 30 seconds, plus up to 5 for the reader.
  std::this_thread::sleep_for(script.startWait);
  (void)pty->write(prompt + "\n");
  std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));
  (void)pty->write("/exit\n");
  std::this_thread::sleep_for(script.exitWait);
  // A tool that ignored "/exit" would otherwise keep the wait() below from returning.
  pty->child().killGroup(SIGKILL);
  pty->child().kill(SIGKILL);
  // Gives the reader time to drain remaining output; interrupting at once could cut the end off
  // the log. A timeout is no error.
  readerFinished.wait_for(script.readerWait);
  // Whatever the tool left holding the terminal, the reader stops here and is joined.
  pty->interrupt();
  reader.join();
  pty->child().wait();

  (void)platform::makeDirectories(debugDir, 0755);
  const std::string logPath = debugDir + "/" + kLogName;
  std::lock_guard lock(capture.mu);
  // The name is fixed, so each run replaces the log of the one before.
  if (auto written = platform::writeFileAtomic(logPath, capture.bytes, 0644); !written) {
    return fail("write", written.error());
  }
  return logPath;
}

}  // namespace quillet::terminal
