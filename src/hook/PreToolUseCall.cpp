/*
 * Turns one tool call into the hook's answer: parses the JSON, layers the setup file's values over
 * the environment's, hands the command or path to the judge and renders its verdict. The settings
 * are complete before the tool name is looked at, so a setup file with invalid JSON ends a
 * session's call with status 1 whatever the tool. No state is kept between calls.
 */
#include "hook/PreToolUseCall.h"

#include <nlohmann/json.hpp>

#include "hook/CommandJudge.h"

namespace quillet::hook {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A missing key, a value of another type and a non-object all give "", so callers need only test
// for empty.
std::string stringMember(const json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every kind but Deny comes out as "allow", so the caller must filter out None first.
std::string render(const Decision& d) {
  ordered_json out;
  ordered_json specific;
  specific["hookEventName"] = "PreToolUse";
  if (d.kind == Decision::Kind::Deny) {
    specific["permissionDecision"] = "deny";
    specific["permissionDecisionReason"] = d.reason;
  } else {
    specific["permissionDecision"] = "allow";
    specific["updatedInput"] = ordered_json{{"command", d.command}};
    specific["permissionDecisionReason"] = d.reason;
  }
  out["hookSpecificOutput"] = std::move(specific);
  // With the default strict handler, dump throws on invalid UTF-8 in the reason or command;
  // replace writes U+FFFD instead.
  return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

HookOutcome runPreToolUse(const HookInputs& in) {
  if (!in.session) return {};
  const json call = json::parse(in.stdinText, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded() || !call.is_object()) return {1, "", "quillet: cannot read the tool call: invalid JSON\n"};

  JudgeSettings settings;
  settings.home = in.home;
  settings.workspace = in.envWorkspace;
  settings.boundaryOn = in.envWorkspaceOnly == "1";
  settings.trashMove = in.trashMove;
  if (in.setupText) {
    const json setup = json::parse(*in.setupText, nullptr, false);
    if (setup.is_discarded()) return {1, "", "quillet: cannot read " + in.setupPath + ": invalid JSON\n"};
    if (setup.is_object()) {
      if (auto prefs = setup.find("preferences"); prefs != setup.end() && prefs->is_object()) {
        if (auto only = prefs->find("workspaceOnly"); only != prefs->end()) {
          // Saved as a string by the page, possibly as a boolean by hand; anything else leaves
          // the session's own setting.
          if (*only == "true" || *only == true) settings.boundaryOn = true;
          if (*only == "false" || *only == false) settings.boundaryOn = false;
        }
      }
      // A non-empty path here overrides the environment's workspace; an empty or missing one
      // leaves it in place.
      if (const std::string path = stringMember(setup, "workspacePath"); !path.empty()) settings.workspace = path;
    }
  }

  const std::string tool = stringMember(call, "tool_name");
  if (tool.empty()) return {};
  std::string cwd = stringMember(call, "cwd");
  // The judge requires an absolute starting directory, so a relative one is dropped, not resolved.
  if (cwd.empty() || cwd[0] != '/') cwd = in.processCwd;
  const json input = call.contains("tool_input") ? call["tool_input"] : json();

  Decision decision;
  if (tool == "Bash") {
    const std::string command = stringMember(input, "command");
    if (command.empty()) return {};
    decision = judgeCommand(command, cwd, settings);
  } else if (tool == "Write" || tool == "Edit" || tool == "MultiEdit" || tool == "NotebookEdit") {
    std::string path = stringMember(input, "file_path");
    if (path.empty()) path = stringMember(input, "notebook_path");
    decision = judgeFileEdit(path, cwd, settings);
  }
  // Tools matched by neither branch keep the default None and end here silently.
  if (decision.kind == Decision::Kind::None) return {};
  return {0, render(decision), ""};
}

}  // namespace quillet::hook
