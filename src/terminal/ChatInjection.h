// Typing a message into an AI tool that runs in a terminal session: one character per write with
// a short pause between them, then Return, the way a person types. Tools that read their input
// in raw mode treat a block written at once as a paste, which some of them handle differently.
//
// Only a program running in the session's foreground receives the message. When the session's
// shell itself has the terminal, its text and final Return would run as a shell command, so the
// message is refused instead.
//
// Thread rules: any thread; the writes interleave at character boundaries with other writes to
// the same terminal (page keystrokes, the trust answer).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "platform/AppendFile.h"
#include "terminal/Session.h"

namespace quillet::terminal {

inline constexpr std::chrono::milliseconds kChatKeyPause{5};

// The writes for `text`, one per character: its UTF-8 bytes, control characters other than TAB
// dropped (they would act as keys: Return, escape sequences, interrupt), bytes that are not
// UTF-8 as U+FFFD.
std::vector<std::string> chatKeystrokes(std::string_view text);

// True when the session's shell has the terminal and runs nothing in the foreground.
bool shellIsIdle(const Session& session);

// The chat-injection trace in the debug folder: chat-debug.log, mode 0600, appended to, never
// through a link. A trace that cannot be opened is skipped without a word.
class ChatTrace {
 public:
  // `dir` "" = no trace.
  explicit ChatTrace(const std::string& dir);
  void line(const std::string& text);

  static constexpr std::string_view kFileName = "chat-debug.log";

 private:
  std::optional<platform::AppendFile> file_;
};

// Types `text` and Return into the session. The first failed write ends it with that write's
// error. `trace` may be null.
Status typeChatMessage(const Session& session, std::string_view text, ChatTrace* trace,
                       std::chrono::milliseconds pause = kChatKeyPause);

}  // namespace quillet::terminal
