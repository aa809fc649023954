/*
 * Keeps a short plain-text tail of the installer's output and tests its last non-empty line
 * against two prompt patterns. Callers append each chunk first, then pass the returned buffer to
 * the tests.
 */
#include "setup/InstallPrompts.h"

#include <re2/re2.h>

#include "core/Strings.h"
#include "setup/SetupTool.h"
#include "terminal/TerminalText.h"

namespace quillet::setup {

namespace {

const RE2& sudoPasswordPrompt() {
  // Anchored at the end of the line: "Password:" matches, "Password: accepted" does not.
  static const RE2 pattern(R"((?i)(?:\[sudo\]\s*)?password(?:\s+for\s+[^:]+)?:\s*$)");
  return pattern;
}

const RE2& continuePrompt() {
  static const RE2 pattern(R"((?i)press\s+(?:return|enter)(?:/enter)?\s+to\s+continue)");
  return pattern;
}

}  // namespace

const std::string& appendSetupRecentOutput(std::string& buffer, std::string_view chunk) {
  buffer += terminal::stripANSI(chunk);
  if (buffer.size() > kRecentOutputLimit) {
    // A 5000-byte buffer is cut at 2952, which leaves 2048 bytes, or slightly fewer after the skip
    // below.
    size_t from = buffer.size() - kRecentOutputKeep;
    // Never start inside a character: skip continuation bytes.
    while (from < buffer.size() && (static_cast<unsigned char>(buffer[from]) & 0xC0) == 0x80) ++from;
    buffer.erase(0, from);
  }
  return buffer;
}

std::string lastNonEmptyPromptLine(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = text.find_last_of("\r\n", end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view piece = trimSpace(text.substr(start, end - start));
    if (!piece.empty()) return std::string(piece);
    if (start == 0) break;
    // Steps back to the line break itself, which the next round leaves out; the empty piece
    // between CR and LF is passed over the same way.
    end = start - 1;
  }
  return std::string(trimSpace(text));
}

bool shouldAutoSendSudoPassword(std::string_view text) {
  const std::string line = lastNonEmptyPromptLine(text);
  return RE2::PartialMatch(line, sudoPasswordPrompt());
}

bool shouldAutoContinueHomebrew(std::string_view id, std::string_view text) {
  if (!toolDoes(id, &SetupTool::answersContinuePrompt)) return false;
  const std::string line = lastNonEmptyPromptLine(text);
  return RE2::PartialMatch(line, continuePrompt());
}

}  // namespace quillet::setup
