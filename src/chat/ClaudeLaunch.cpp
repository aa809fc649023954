/*
 * Supplies what a launch of the CLI needs, its path, arguments and environment, and renders the
 * JSON lines for its standard input. No function keeps state between calls. The mode string from
 * permissionModeFor is one buildClaudeArgs understands, and the four line builders all end in
 * dump, whose compact form escapes line breaks inside text so each message stays on one line.
 */
#include "chat/ClaudeLaunch.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "aitools/ClaudeCli.h"
#include "platform/FileSystem.h"
#include "platform/CommandLookup.h"

namespace quillet::chat {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Page text may hold invalid UTF-8; it travels with replacement characters instead of failing.
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

Result<std::string> findClaude(const std::string& home) {
  if (std::string path = platform::lookupCommand(aitools::claude::kCommand); !path.empty()) return path;
  for (const auto& loc : aitools::claude::fallbackLocations(home)) {
    if (platform::isExecutableFile(loc)) return loc;
  }
  return fail("claude not found on PATH");
}

// The emptiness test comes first so that id[0] exists. The unsigned char conversions matter
// because std::isalnum is undefined for negative values, which bytes above 127 can be.
bool isConversationId(std::string_view id) {
  // Never taken for an option: it starts with a letter or digit.
  return !id.empty() && id.size() <= 128 && std::isalnum(static_cast<unsigned char>(id[0])) &&
         std::ranges::all_of(id, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
}

std::vector<std::string> buildClaudeArgs(const std::string& permissionMode, const std::string& model,
                                         const std::string& resumeSessionId) {
  std::vector<std::string> args(aitools::claude::kStreamJsonArgs.begin(), aitools::claude::kStreamJsonArgs.end());
  args.emplace_back(aitools::claude::kVerboseFlag);
  if (permissionMode.empty() || permissionMode == "default" || permissionMode == "acceptEdits") {
    args.insert(args.end(), {"--permission-mode", permissionMode.empty() ? "default" : permissionMode});
    args.insert(args.end(), {std::string(aitools::claude::kPermissionPromptToolFlag),
                             std::string(aitools::claude::kPermissionPromptToolStdio)});
  } else if (permissionMode == "bypassPermissions") {
    args.emplace_back("--dangerously-skip-permissions");
  }
  if (!model.empty()) args.insert(args.end(), {std::string(aitools::claude::kModelFlag), model});
  if (!resumeSessionId.empty()) args.insert(args.end(), {"--resume", resumeSessionId});
  return args;
}

EnvList buildClaudeEnv(EnvList env, const guardrails::GuardedLaunch& launch,
                       const std::map<std::string, std::string>& extra) {
  setEnvValue(env, "TERM", "xterm-256color");
  env = guardrails::buildGuardedEnv(std::move(env), launch);
  // Applied last, so an entry here wins over the values set above: a TERM in extra replaces
  // xterm-256color.
  for (const auto& [name, value] : extra) setEnvValue(env, name, value);
  return env;
}

std::string permissionModeFor(const std::string& skipPermissions, bool workspaceOnly) {
  // Only the exact text "true" skips questions; "", "1" or "True" all fall back to asking.
  if (skipPermissions != "true") return "default";
  return workspaceOnly ? "acceptEdits" : "bypassPermissions";
}

std::string userMessageLine(const std::string& text) {
  ordered_json msg;
  msg["message"] = {{"content", text}, {"role", "user"}};
  msg["type"] = "user";
  return dump(msg);
}

std::string interruptLine(const std::string& requestId) {
  ordered_json msg;
  msg["type"] = "control_request";
  msg["request_id"] = requestId;
  // The doubled braces make an object with one member; a single pair would give an array of two
  // strings.
  msg["request"] = {{"subtype", "interrupt"}};
  return dump(msg);
}

std::string approvalResponseLine(const std::string& requestId, bool allow, const json& input) {
  ordered_json answer;
  if (allow) {
    answer["behavior"] = "allow";
    // The translator reports a missing input as null; here anything but an object becomes {}, so
    // updatedInput is always an object.
    answer["updatedInput"] = input.is_object() ? ordered_json(input) : ordered_json::object();
  } else {
    answer["behavior"] = "deny";
    answer["message"] = "The user declined this tool call.";
  }
  ordered_json msg;
  msg["type"] = "control_response";
  // "success" says that the question was answered, even for a denial; the decision itself is in
  // behavior.
  msg["response"] = {{"subtype", "success"}, {"request_id", requestId}, {"response", answer}};
  return dump(msg);
}

std::string unsupportedResponseLine(const std::string& requestId, const std::string& subtype) {
  ordered_json msg;
  msg["type"] = "control_response";
  msg["response"] = {{"subtype", "error"}, {"request_id", requestId}, {"error", "unsupported request: " + subtype}};
  return dump(msg);
}

}  // namespace quillet::chat
