// The typed events a structured chat session sends to the page, one `chat:event:<id>` each.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillet::chat {

// Event kinds. Text and data members of each are described beside it.
namespace event {
inline constexpr std::string_view kSessionStarted = "session.started";      // data: model, sessionId
inline constexpr std::string_view kContentDelta = "content.delta";          // text: answer piece
inline constexpr std::string_view kReasoningDelta = "reasoning.delta";      // text: thinking piece
inline constexpr std::string_view kBlockStart = "block.start";              // data: blockType, blockIndex
inline constexpr std::string_view kBlockStop = "block.stop";                // data: blockIndex
inline constexpr std::string_view kMessageCompleted = "message.completed";  // once per assistant message
inline constexpr std::string_view kToolStarted = "tool.started";            // text: name; data: toolId, name, input
inline constexpr std::string_view kToolCompleted = "tool.completed";        // text: result; data: toolId, isError
inline constexpr std::string_view kApprovalRequested = "approval.requested";  // text: tool; data: approvalId, toolId, name, input
inline constexpr std::string_view kTurnCompleted = "turn.completed";  // data: costUsd, usage, isError, subtype
inline constexpr std::string_view kError = "error";                   // text: what went wrong
inline constexpr std::string_view kNotice = "notice";  // text: a line for the person (a guard refusal)
inline constexpr std::string_view kSessionExited = "session.exited";  // text: exit error; always last
}  // namespace event

struct RuntimeEvent {
  std::string type;
  std::string text;
  nlohmann::json data = nlohmann::json::object();  // structured details; empty object = none

  // {"type", "text" (left out when empty), "data" (left out when empty)}.
  nlohmann::json toJson() const;

  bool isDelta() const { return type == event::kContentDelta || type == event::kReasoningDelta; }
};

}  // namespace quillet::chat
