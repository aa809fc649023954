// Turns the Claude CLI's stream-json output, one JSON object per line, into RuntimeEvents.
//
// The CLI sends answer text twice: first as streamed deltas, then once more inside the
// assistant line of the same message. The page gets it once: text and thinking of a message
// that was streamed are not repeated from its assistant line, and each message completes once.
// A message that was not streamed (the CLI's own synthetic answers) is taken from its
// assistant line.
//
// Thread rule: one reading task; the translator keeps per-message state between lines.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chat/RuntimeEvent.h"

namespace quillet::chat {

class ClaudeTranslator {
 public:
  // One output line: nothing for a blank line, an "error" event for one that is not a JSON
  // object, else translate().
  std::vector<RuntimeEvent> translateLine(std::string_view line);
  std::vector<RuntimeEvent> translate(const nlohmann::json& msg);

 private:
  void handleStreamEvent(const nlohmann::json& msg, std::vector<RuntimeEvent>& out);
  void handleAssistant(const nlohmann::json& msg, std::vector<RuntimeEvent>& out);
  void handleUser(const nlohmann::json& msg, std::vector<RuntimeEvent>& out);
  void handleResult(const nlohmann::json& msg, std::vector<RuntimeEvent>& out);
  void handleControlRequest(const nlohmann::json& msg, std::vector<RuntimeEvent>& out);
  void completeMessage(const std::string& id, std::vector<RuntimeEvent>& out);

  std::string streamingId_;            // the message whose deltas are streaming
  std::string lastCompletedId_;        // the message that last emitted message.completed
  std::set<std::string> startedTools_;  // tool ids of the streaming message already announced
};

}  // namespace quillet::chat
