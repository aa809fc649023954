// How a terminal session is started: the command line, the working folder and the environment
// that switches the shell guardrails on. Pure apart from reading the home directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandEnv.h"

namespace quillet::terminal {

// The shell used when SHELL is empty.
inline constexpr std::string_view kDefaultShell = "/bin/zsh";

// argv for the session: a login shell, or, with a start-up command, a login shell that runs the
// command in a subshell and then becomes an ordinary login shell on the same terminal:
// {shell, "-lic" (zsh, bash) or "-lc" (others), "(<command>); exec \"<shell>\" -l"}.
std::vector<std::string> buildSessionCommand(const std::string& shell,
                                             const std::string& startupCommand);

// `workDir` trimmed when not empty, else `workspace` trimmed when not empty, else the home
// directory ("" when unknown: the child keeps our working directory).
std::string resolveSessionWorkDir(std::string_view workDir, std::string_view workspace);

// The child's environment, from `base` (our own environment): CLAUDECODE dropped, TERM,
// COLORTERM, ZDOTDIR (zsh only, when `zshDir` is given), QUILLET_WORKSPACE (when given),
// QUILLET_WORKSPACE_ONLY, QUILLET_SESSION, and with a known `home` the command path led by the
// guardrail command folder.
EnvList buildSessionEnv(EnvList base, const std::string& shell, const std::string& zshDir,
                        const std::string& workspace, bool workspaceOnly, const std::string& home);

// The guardrail command folder that leads every session's command path.
std::string guardrailBinDir(const std::string& home);

// `text` as a double-quoted string: quotes and backslashes escaped, control characters as
// backslash escapes, invalid UTF-8 bytes as \x escapes.
std::string quoteString(std::string_view text);

// The last element of a slash-separated path.
std::string_view lastPathElement(std::string_view path);

}  // namespace quillet::terminal
