// A diagnostic for reading an AI tool's screen output: the Claude CLI is run on a terminal of its
// own for a fixed script (a prompt, a pause, "/exit") and everything it printed is saved to
// test-session.log in the debug folder.
//
// The tool runs in a fresh empty folder, and a folder-trust question is answered the way the
// sessions answer it, so the question never eats the prompt. At the end the tool's whole process
// group is killed and reaped, and the reader is stopped and joined before the call returns, even
// when something the tool started still holds the terminal.
//
// Thread rules: any thread; shares nothing with the session registry.
#pragma once

#include <chrono>
#include <string>

#include "core/Result.h"

namespace quillet::terminal {

struct ChatParserScript {
  std::chrono::milliseconds startWait{8000};   // before the prompt: the tool starts up
  std::chrono::milliseconds exitWait{2000};    // after "/exit", before the kill
  std::chrono::milliseconds readerWait{5000};  // for the last output to be read
};

inline constexpr const char* kDefaultParserPrompt = "what is 2+2? answer in one sentence";
inline constexpr int kDefaultParserWaitSeconds = 20;

// Runs the script and returns the log's path. `prompt` "" = the default prompt; `waitSeconds`
// of 0 or less = 20. `debugDir` is the PTY debug folder. Errors: "claude not found on PATH: ...",
// "failed to start pty: ...", "write: ...".
Result<std::string> runChatParserTest(const std::string& debugDir, std::string prompt,
                                      int waitSeconds, const ChatParserScript& script = {});

}  // namespace quillet::terminal
