// How a terminal session is started: the command line, the working folder and the environment
// that switches the shell guardrails on. Pure apart from reading the home directory.
#pragma once

#include <string>

#include "core/Strings.h"
#include <string_view>
#include <vector>

#include "platform/CommandEnv.h"

namespace quillet::terminal {

// The shell used when SHELL is empty.
inline constexpr std::string_view kDefaultShell = "/bin/zsh";

// argv for the session: a login shell, or, with a start-up command, a shell that runs the
// command in a subshell and then becomes the tab's ordinary shell on the same terminal.
//
// `guardrailDir` is the installed guardrail folder ("" when there is none). Each shell is
// started so that the guardrail wrappers lead PATH by its first prompt, even after a system
// profile that sets PATH outright (Debian's /etc/profile does):
//   zsh   {shell, "-l"} or {shell, "-lic", "(<command>); exec '<shell>' -l"}; ZDOTDIR does the rest
//   bash  {shell, "--rcfile", <dir>/bash/bashrc, "-i"}, or with a command
//         {shell, "--rcfile", rc, "-ic", "(<command>); exec '<shell>' --rcfile '<rc>' -i"}:
//         the rc file does what a login bash would, then restores PATH and the guardrail functions
//   fish  {shell, "-l", "-C", <puts the wrappers first>} (with a command also "-c", script)
//   other {shell, "-l"} or {shell, "-lc", script}; ENV (buildSessionEnv) restores PATH
// Without a guardrail folder every shell is started as a plain login shell. Paths inside the
// script are single-quoted, so nothing in them is expanded.
std::vector<std::string> buildSessionCommand(const std::string& shell, const std::string& startupCommand,
                                             const std::string& guardrailDir = "");

// `workDir` trimmed when not empty, else `workspace` trimmed when not empty, else the home
// directory ("" when unknown: the child keeps our working directory).
std::string resolveSessionWorkDir(std::string_view workDir, std::string_view workspace);

// The child's environment, from `base` (our own environment): TERM, COLORTERM, ZDOTDIR (zsh
// only, when `zshDir` is given), then the guarded environment of guardrails::buildGuardedEnv. A shell other than zsh, bash and fish also gets ENV pointing at the
// guardrails' POSIX start-up file (the user's own ENV is kept in __QUILLET_USER_ENV and read
// from there).
EnvList buildSessionEnv(EnvList base, const std::string& shell, const std::string& zshDir,
                        const std::string& workspace, bool workspaceOnly, const std::string& home);

// The last element of a slash-separated path.
std::string_view lastPathElement(std::string_view path);

}  // namespace quillet::terminal
