/*
 * Turns a chat message into one terminal write per character, with a pause after each, and ends
 * with Return. An optional trace records the message, each write and the outcome of Return. Typing
 * does not check who has the terminal: shellIsIdle answers that, and the caller has to ask it
 * first.
 */
#include "terminal/ChatInjection.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"
#include "platform/ProcessTable.h"
#include "terminal/SessionLaunch.h"
#include "terminal/TerminalText.h"

namespace quillet::terminal {

namespace {

// A double-quoted, escaped form for the trace (invalid UTF-8 shown as U+FFFD).
std::string quotedForTrace(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Covers C0 except TAB, DEL and C1. A line break inside the message is dropped too, so "a\nb" is
// typed as "ab" and cannot send the first half early.
bool isDroppedControl(uint32_t cp) {
  return (cp < 0x20 && cp != '\t') || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

}  // namespace

std::vector<std::string> chatKeystrokes(std::string_view text) {
  std::vector<std::string> keys;
  while (!text.empty()) {
    uint32_t cp = 0;
    size_t len = decodeUTF8(text, cp);
    // Undecodable input is skipped one byte at a time, so valid text after a bad byte is still
    // found.
    if (len == 0) {
      keys.emplace_back(kReplacement);
      text.remove_prefix(1);
      continue;
    }
    if (!isDroppedControl(cp)) keys.emplace_back(text.substr(0, len));
    text.remove_prefix(len);
  }
  return keys;
}

bool shellIsIdle(const Session& session) {
  platform::Pty& pty = session.pty();
  const pid_t shell = pty.child().pid();
  const pid_t foreground = pty.foregroundGroup();
  // Equal ids mean that the shell's own group has the terminal; a job started by a job-control
  // shell gets another group.
  if (shell <= 0 || foreground != shell) return false;
  // A shell without job control runs its commands in its own group; they still count.
  return !platform::groupHasOtherMembers(foreground, shell);
}

ChatTrace::ChatTrace(const std::string& dir) {
  if (dir.empty() || !platform::makeDirectories(dir, 0755)) return;
  auto file = platform::AppendFile::open(dir + "/" + std::string(kFileName), false, 0600);
  if (file) file_.emplace(std::move(*file));
}

void ChatTrace::line(const std::string& text) {
  if (file_) (void)file_->append(text);
}

Status typeChatMessage(const Session& session, std::string_view text, ChatTrace* trace,
                       std::chrono::milliseconds pause) {
  if (trace) trace->line("[WriteChatMessage] id=" + session.id() + " text=" + quotedForTrace(text) + "\n");
  for (const std::string& key : chatKeystrokes(text)) {
    if (auto written = session.write(key); !written) return written;
    if (trace) trace->line("  wrote byte: " + decimalByteList(key) + " (" + quotedForTrace(key) + ")\n");
    // The pause follows the last character too, which keeps Return apart from the text.
    std::this_thread::sleep_for(pause);
  }
  auto written = session.write("\r");
  if (trace) {
    trace->line("  wrote \\r, err=" + (written ? std::string("<nil>") : written.error().message) + "\n");
  }
  return written;
}

}  // namespace quillet::terminal
