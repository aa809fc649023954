// Reads a shell command line the way a POSIX shell would split it, far enough to see every
// program it can run: quotes and backslashes removed, the line cut at `;`, `&&`, `||`, `|`, `&`,
// newlines and parentheses, and the text of `$(…)`, backquotes and `<(…)` read as command lines
// of their own. Redirections and their targets are left out of the words. Expansions ($VAR, ~)
// are kept as written.
//
// This is for judging commands, not running them: anything it cannot read completely (an
// unterminated quote) is kept as text rather than dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::codex {

// The words of one simple command, in order, with its leading reserved words (`if`, `then`,
// `!`, `{` …) removed.
using SimpleCommand = std::vector<std::string>;

// Every simple command of `line`, in the order they appear; commands found inside a
// substitution come before the command that contains it.
std::vector<SimpleCommand> splitCommandLine(std::string_view line);

// Words joined with single spaces, each one that a shell would read differently quoted.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace quillet::codex
