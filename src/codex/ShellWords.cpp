/*
 * Turns a command line into plain word lists through the shell grammar, and joins word lists back
 * into one quoted line.
 */
#include "codex/ShellWords.h"

#include <cctype>

#include "shellparse/ShellSyntax.h"

namespace quillet::codex {

namespace {

bool needsQuoting(std::string_view w) {
  // Unquoted, an empty word would vanish from the joined line.
  if (w.empty()) return true;
  for (char c : w) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./=:,+@%^").find(c) != std::string_view::npos)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::vector<SimpleCommand>> splitCommandLine(std::string_view line) {
  auto script = shellparse::parseScript(line);
  if (!script) return std::unexpected(script.error());
  std::vector<SimpleCommand> out;
  for (const auto& cmd : script->commands) {
    // Skipping commands without words guarantees that every list returned has a first element,
    // which judgeLine reads unchecked.
    if (cmd.kind != shellparse::SimpleCommand::Kind::Command || cmd.words.empty()) continue;
    SimpleCommand words;
    for (const auto& w : cmd.assignments) words.push_back(w.text());
    for (const auto& w : cmd.words) words.push_back(w.text());
    out.push_back(std::move(words));
  }
  return out;
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    if (!needsQuoting(w)) {
      out += w;
      continue;
    }
    out += '\'';
    for (char c : w) {
      if (c == '\'') {
        // A single-quoted string cannot contain a quote, so it is closed, an escaped quote added,
        // and reopened: it's becomes 'it'\''s'.
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace quillet::codex
