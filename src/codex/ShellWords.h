// The words of every simple command of a shell command line, for the Codex command policy: the
// shell grammar's reading (shellparse/ShellSyntax.h) with quotes removed, assignments first,
// redirections left out, parameters written as `$NAME` and substitutions as `$(…)` (their own
// commands are simple commands of the line too, listed before the command that holds them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace quillet::codex {

using SimpleCommand = std::vector<std::string>;

// Every simple command of `line`, in the order they run. Errors: the grammar's ("unbalanced
// quotes", …) for a line it cannot read for certain.
Result<std::vector<SimpleCommand>> splitCommandLine(std::string_view line);

// Words joined with single spaces, each one that a shell would read differently quoted.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace quillet::codex
