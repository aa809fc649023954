// Where the installed guardrail tree lives, and the environment every process an AI tool runs
// in starts with: the one definition the terminal tabs, the structured chat and the Codex
// app-server share, so the three launchers cannot drift apart.
#pragma once

#include <string>
#include <string_view>

#include "platform/CommandEnv.h"

namespace quillet::guardrails {

// <home>/.config/quillet/guardrails: where the guardrail tree is installed.
std::string installedGuardrailDir(const std::string& home);

// The guardrail tree this run's launches use: the installed one, unless start-up could not
// install it and put the built-in copy elsewhere (useGuardrailFallback).
std::string guardrailDir(const std::string& home);

// From now on launches use the tree at `dir` ("" goes back to the installed one). Set once by
// start-up, before the first launch.
void useGuardrailFallback(std::string dir);

// The wrapper command folder that leads a guarded command path: <guardrailDir>/bin.
std::string wrapperDir(const std::string& home);

// The workspace boundary stays on unless the stored preference is exactly "false".
bool workspaceOnlyFrom(std::string_view preference);

// What a guarded launch needs from the user's setup, read once by whoever starts it.
struct GuardedLaunch {
  std::string home;       // "" when unknown: the command path is left as it is
  std::string workspace;  // "" when none is set
  bool workspaceOnly = true;
};

// `base` with the (first) nested-session marker of the Claude CLI dropped, QUILLET_WORKSPACE
// (when set), QUILLET_WORKSPACE_ONLY ("1"/"0"), QUILLET_SESSION=1, and with a known home
// QUILLET_GUARDRAILS_DIR (guardrailDir), BASH_ENV naming the guardrails' bash file (a user's own BASH_ENV kept in
// __QUILLET_USER_BASH_ENV) and the command path led by the wrapper folder and the app's own tool
// folders.
EnvList buildGuardedEnv(EnvList base, const GuardedLaunch& launch);

// How a tab's tool wrappers reach the guard below the shell (guard/EntryProtocol.h): the app's
// door and the tab's id. Both empty where the guard does not run.
struct GuardEntry {
  std::string socket;
  std::string tab;
};

// `env` with the guard's variables: QUILLET_GUARDED=1 when the child starts `underGuard`, and
// QUILLET_GUARD_SOCKET and QUILLET_TAB from `entry`. Each is dropped when not given, so none is
// ever inherited from the app's own environment.
EnvList withGuardVariables(EnvList env, bool underGuard, const GuardEntry& entry = {});

}  // namespace quillet::guardrails
