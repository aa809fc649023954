// What we pass to the Codex CLI and what we rely on in return, in one place: its name, how it
// is installed, the command lines we start it with, and its files under the home folder.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quillet::aitools::codex {

inline constexpr std::string_view kCommand = "codex";

// `codex --version`: exits 0, version on the first line of its output.
inline constexpr std::string_view kVersionFlag = "--version";
inline constexpr std::string_view kInstallCommand = "npm i -g @openai/codex";

// Interactive start in a terminal tab: an approval prefix (ending in a space) followed by a
// sandbox flag.
inline constexpr std::string_view kAskUntrusted = "codex --ask-for-approval untrusted ";
inline constexpr std::string_view kAskNever = "codex --ask-for-approval never ";
inline constexpr std::string_view kSandboxWorkspaceWrite = "--sandbox workspace-write";
inline constexpr std::string_view kSandboxFullAccess = "--sandbox danger-full-access";
inline constexpr std::string_view kResumeCommand = "codex resume";
std::string interactiveCommand(bool askForApproval, bool workspaceSandbox);

// Application-server mode: JSON-RPC, one object per line on standard input and output, with
// the whole environment passed on to the commands it runs, and commands run by a plain (not
// login) shell: a login bash reads /etc/profile, which resets PATH and loses the wrappers.
inline constexpr std::array<std::string_view, 7> kAppServerArgs = {
    "app-server", "--listen", "stdio://", "-c", "shell_environment_policy.inherit=all",
    "-c", "allow_login_shell=false"};
inline constexpr std::string_view kRequestInitialize = "initialize";
inline constexpr std::string_view kRequestThreadStart = "thread/start";
inline constexpr std::string_view kRequestTurnStart = "turn/start";
inline constexpr std::string_view kRequestTurnInterrupt = "turn/interrupt";

// ---- files under the home folder ------------------------------------------------------------
std::string rulesDir(const std::string& home);     // ~/.codex/rules: every *.rules file is read
std::string configPath(const std::string& home);   // ~/.codex/config.toml
inline constexpr std::string_view kSandboxTable = "sandbox_workspace_write";
inline constexpr std::string_view kWritableRootsKey = "writable_roots";
std::string skillsDir(const std::string& home);    // ~/.codex/skills/<name>/SKILL.md
// How a skill is invoked in a Codex conversation: "$<name>".
std::string skillInvocation(std::string_view name);

}  // namespace quillet::aitools::codex
