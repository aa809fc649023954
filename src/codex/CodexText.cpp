/*
 * Builds terminal text by plain string work, widening bare newlines to "\r\n" and wrapping a
 * turn's error or ending in "\r\n" so that it stands on a line of its own.
 */
#include "codex/CodexText.h"

namespace quillet::codex {

std::string toTerminalLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // The look-back sees this text alone, so a "\n" at index 0 gains a "\r" whatever was printed
    // before it.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string problemLine(std::string_view kind, std::string_view message) {
  if (message.empty()) return "";
  return "\r\ncodex " + std::string(kind) + ": " + std::string(message) + "\r\n";
}

std::string turnEndText(std::string_view status, std::string_view errorMessage) {
  std::string line;
  if (status == "failed") {
    line = "codex: the turn failed";
    if (!errorMessage.empty()) line += ": " + std::string(errorMessage);
  } else if (status == "interrupted") {
    line = "codex: the turn was interrupted";
  } else {
    return "\r\n";
  }
  return "\r\n" + line + "\r\n";
}

}  // namespace quillet::codex
