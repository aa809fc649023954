// How the Claude CLI is started for a structured chat, and the lines written to it. Pure apart
// from looking for the program.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "guardrails/Paths.h"
#include "platform/CommandEnv.h"

namespace quillet::chat {

// `claude` on our own command path, else the first fallback location that exists.
// Error: "claude not found on PATH".
Result<std::string> findClaude(const std::string& home);

// The fixed stream-json arguments, --verbose (without it the CLI refuses stream-json output),
// then by permission mode: "" or "default" and "acceptEdits" ask us about tools over standard
// input; "bypassPermissions" skips the questions; any other value adds nothing. Then --model,
// and --resume <id> last when a conversation is continued.
std::vector<std::string> buildClaudeArgs(const std::string& permissionMode, const std::string& model,
                                         const std::string& resumeSessionId = "");

// What the CLI reports as a conversation's id: 1 to 128 letters, digits, '-' and '_', the first a
// letter or digit.
bool isConversationId(std::string_view id);

// The child's environment from `base`: TERM, the guarded environment of `launch`
// (guardrails::buildGuardedEnv), then `extra` entries added or replaced.
EnvList buildClaudeEnv(EnvList base, const guardrails::GuardedLaunch& launch,
                       const std::map<std::string, std::string>& extra);

// The permission mode the user's protection choices give: skipping questions with the workspace
// boundary off is "bypassPermissions"; skipping them with the boundary on lets edits through but
// still asks for commands, "acceptEdits"; everything else asks, "default".
std::string permissionModeFor(const std::string& skipPermissions, bool workspaceOnly);

// One line each, without line end.
std::string userMessageLine(const std::string& text);
std::string interruptLine(const std::string& requestId);
// The answer to a tool-permission question: allow with the tool's input unchanged, or deny.
std::string approvalResponseLine(const std::string& requestId, bool allow, const nlohmann::json& input);
// The answer to a question this app does not handle.
std::string unsupportedResponseLine(const std::string& requestId, const std::string& subtype);

}  // namespace quillet::chat
