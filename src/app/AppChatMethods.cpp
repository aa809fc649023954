// Structured chat methods of the page: the session's folder, permission mode and guardrail
// settings come from the user's setup; the chat manager does the rest.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "chat/ChatManager.h"
#include "chat/ClaudeLaunch.h"
#include "core/Home.h"

namespace quillet {

// Turns a page request into a chat configuration and passes it to the chat manager. Creating is
// resuming with an empty conversation id, so both share one path: check the id, read the guarded
// launch settings, choose folder and permission mode, build the boundary, then the guard, then
// create. The remaining methods forward straight to chat_.
Status App::CreateChatSession(const std::string& id, const std::string& workDir) {
  return ResumeChatSession(id, workDir, "");
}

Status App::ResumeChatSession(const std::string& id, const std::string& workDir, const std::string& conversationId) {
  chat::AdapterConfig config;
  if (!conversationId.empty() && !chat::isConversationId(conversationId)) return fail("invalid conversation id");
  config.resumeSessionId = conversationId;
  config.guarded = guardedLaunch();
  const std::string& workspace = config.guarded.workspace;
  // The first non-empty folder wins: with workDir "" and workspace "/w" the chat runs in "/w", and
  // with both empty it runs in home.
  config.workDir = !workDir.empty() ? workDir : !workspace.empty() ? workspace : config.guarded.home;
  config.permissionMode = chat::permissionModeFor(GetPreference("skipPermissions"), config.guarded.workspaceOnly);
  // Must precede the guard, which is built from this boundary; on failure no session is created.
  auto boundary = boundaryForTree(config.guarded);
  if (!boundary) return std::unexpected(boundary.error());
  config.boundary = std::move(*boundary);
  // A refusal of the guard shows in the conversation as a notice.
  config.guard = guardForTree(workspace, config.boundary, [this, id](const std::string& line) {
    logLine("chat " + id + ": " + line);
    chat_->notice(id, line);
  });
  // Dumping as JSON escapes line breaks, and the replace handler substitutes invalid UTF-8 where
  // the default would throw.
  logLine("[CreateChatSession] id=" + id + " workDir=" + nlohmann::json(config.workDir).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
          " mode=" + nlohmann::json(config.permissionMode).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return chat_->create(id, config);
}

Status App::SendChatMessage(const std::string& id, const std::string& text) { return chat_->send(id, text); }

Status App::RespondToChatApproval(const std::string& id, const std::string& approvalId, const std::string& decision) {
  return chat_->respondToApproval(id, approvalId, decision);
}

Status App::InterruptChat(const std::string& id) { return chat_->interrupt(id); }

Status App::CloseChatSession(const std::string& id) { return chat_->close(id); }

}  // namespace quillet
