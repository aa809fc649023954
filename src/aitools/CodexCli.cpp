/*
 * Builds Codex command lines, home-folder paths and skill mentions by joining strings, without
 * reading the disk.
 */
#include "aitools/CodexCli.h"

namespace quillet::aitools::codex {

std::string interactiveCommand(bool askForApproval, bool workspaceSandbox) {
  std::string cmd(askForApproval ? kAskUntrusted : kAskNever);
  // The two choices are independent: (false, true) gives "codex --ask-for-approval never --sandbox
  // workspace-write".
  cmd += workspaceSandbox ? kSandboxWorkspaceWrite : kSandboxFullAccess;
  return cmd;
}

std::string rulesDir(const std::string& home) { return home + "/.codex/rules"; }
std::string configPath(const std::string& home) { return home + "/.codex/config.toml"; }
std::string skillsDir(const std::string& home) { return home + "/.codex/skills"; }
std::string skillInvocation(std::string_view name) { return "$" + std::string(name); }

}  // namespace quillet::aitools::codex
