#include "chat/ClaudeTranslator.h"

#include <cmath>

#include "core/Strings.h"

namespace quillet::chat {

namespace {

using nlohmann::json;

std::string stringMember(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const json* objectMember(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it != obj.end() && it->is_object() ? &*it : nullptr;
}

const json* arrayMember(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? &*it : nullptr;
}

// A block index: the number truncated to an integer; 0 when missing, not a number, or beyond
// what an integer holds (converting such a number would be undefined).
long long blockIndex(const json& ev) {
  auto it = ev.find("index");
  if (it == ev.end() || !it->is_number()) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  double v = it->get<double>();
  return std::isfinite(v) && v > -kLimit && v < kLimit ? static_cast<long long>(v) : 0;
}

RuntimeEvent make(std::string_view type, std::string text = {}, json data = json::object()) {
  return RuntimeEvent{std::string(type), std::move(text), std::move(data)};
}

// A tool result's text: the string itself, or the text of each element of an array, joined.
std::string toolResultText(const json& block) {
  auto it = block.find("content");
  if (it == block.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  std::string text;
  if (it->is_array()) {
    for (const auto& part : *it) text += stringMember(part, "text");
  }
  return text;
}

}  // namespace

std::vector<RuntimeEvent> ClaudeTranslator::translateLine(std::string_view line) {
  if (trimSpace(line).empty()) return {};
  json msg = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (msg.is_discarded()) {
    // Parse again with exceptions on, for the parser's own description of the fault.
    try {
      [[maybe_unused]] json again = json::parse(line);
    } catch (const json::exception& e) {
      // Mostly a parse error; a number no double holds (1e999) is refused as out of range.
      return {make(event::kError, std::string("json parse error: ") + e.what())};
    }
  }
  if (!msg.is_object()) return {make(event::kError, "json parse error: not a JSON object")};
  return translate(msg);
}

std::vector<RuntimeEvent> ClaudeTranslator::translate(const json& msg) {
  std::vector<RuntimeEvent> out;
  const std::string type = stringMember(msg, "type");
  if (type == "user") {
    handleUser(msg, out);
  } else if (type == "assistant") {
    handleAssistant(msg, out);
  } else if (type == "stream_event") {
    handleStreamEvent(msg, out);
  } else if (type == "result") {
    handleResult(msg, out);
  } else if (type == "system") {
    // Only the start of a session says something to the page; hook, status and other notes
    // are the CLI's bookkeeping.
    if (stringMember(msg, "subtype") == "init") {
      out.push_back(make(event::kSessionStarted, {},
                         {{"model", stringMember(msg, "model")}, {"sessionId", stringMember(msg, "session_id")}}));
    }
  } else if (type == "control_request") {
    handleControlRequest(msg, out);
  } else if (type == "control_response" || type == "rate_limit_event" || type.empty()) {
    // The CLI's echo of our own control lines and its rate-limit notes: nothing to show.
  } else {
    out.push_back(make(event::kError, "unknown message type: " + type, msg));
  }
  return out;
}

void ClaudeTranslator::completeMessage(const std::string& id, std::vector<RuntimeEvent>& out) {
  if (!id.empty() && id == lastCompletedId_) return;
  lastCompletedId_ = id;
  out.push_back(make(event::kMessageCompleted));
}

void ClaudeTranslator::handleStreamEvent(const json& msg, std::vector<RuntimeEvent>& out) {
  const json* ev = objectMember(msg, "event");
  if (!ev) return;
  const std::string type = stringMember(*ev, "type");
  if (type == "message_start") {
    const json* message = objectMember(*ev, "message");
    streamingId_ = message ? stringMember(*message, "id") : std::string();
    startedTools_.clear();
  } else if (type == "message_stop") {
    completeMessage(streamingId_, out);
  } else if (type == "content_block_start") {
    if (const json* block = objectMember(*ev, "content_block")) {
      out.push_back(make(event::kBlockStart, {},
                         {{"blockType", stringMember(*block, "type")}, {"blockIndex", blockIndex(*ev)}}));
    }
  } else if (type == "content_block_delta") {
    const json* delta = objectMember(*ev, "delta");
    if (!delta) return;
    const std::string deltaType = stringMember(*delta, "type");
    if (deltaType.find("thinking") != std::string::npos) {
      std::string text = stringMember(*delta, "thinking");
      if (text.empty()) text = stringMember(*delta, "text");
      if (!text.empty()) out.push_back(make(event::kReasoningDelta, std::move(text)));
    } else if (deltaType == "text_delta") {
      std::string text = stringMember(*delta, "text");
      if (!text.empty()) out.push_back(make(event::kContentDelta, std::move(text)));
    }
    // Signature and tool-input pieces: the tool call is announced whole from the assistant line.
  } else if (type == "content_block_stop") {
    out.push_back(make(event::kBlockStop, {}, {{"blockIndex", blockIndex(*ev)}}));
  }
}

void ClaudeTranslator::handleAssistant(const json& msg, std::vector<RuntimeEvent>& out) {
  const json* message = objectMember(msg, "message");
  if (!message) return;
  const json* content = arrayMember(*message, "content");
  if (!content) return;
  const std::string id = stringMember(*message, "id");
  // Streamed already: its text reached the page as deltas, and message_stop completes it.
  const bool streamed = !id.empty() && id == streamingId_;
  bool hadText = false;
  for (const auto& block : *content) {
    if (!block.is_object()) continue;
    const std::string type = stringMember(block, "type");
    if (type == "text" && !streamed) {
      out.push_back(make(event::kContentDelta, stringMember(block, "text")));
      hadText = true;
    } else if (type == "tool_use") {
      const std::string toolId = stringMember(block, "id");
      if (!toolId.empty() && !startedTools_.insert(toolId).second) continue;
      auto input = block.find("input");
      const std::string name = stringMember(block, "name");
      out.push_back(make(event::kToolStarted, name,
                         {{"toolId", toolId},
                          {"name", name},
                          {"input", input != block.end() && input->is_object() ? *input : json(nullptr)}}));
    }
  }
  if (hadText) completeMessage(id, out);
}

void ClaudeTranslator::handleUser(const json& msg, std::vector<RuntimeEvent>& out) {
  auto replay = msg.find("isReplay");
  if (replay != msg.end() && replay->is_boolean() && replay->get<bool>()) return;
  const json* message = objectMember(msg, "message");
  if (!message) return;
  const json* content = arrayMember(*message, "content");
  if (!content) return;
  for (const auto& block : *content) {
    if (!block.is_object() || stringMember(block, "type") != "tool_result") continue;
    json data = {{"toolId", stringMember(block, "tool_use_id")}};
    auto isError = block.find("is_error");
    if (isError != block.end() && isError->is_boolean() && isError->get<bool>()) data["isError"] = true;
    out.push_back(make(event::kToolCompleted, toolResultText(block), std::move(data)));
  }
}

void ClaudeTranslator::handleResult(const json& msg, std::vector<RuntimeEvent>& out) {
  double cost = 0;
  for (const char* key : {"total_cost_usd", "cost_usd"}) {
    auto it = msg.find(key);
    if (it != msg.end() && it->is_number()) {
      cost = it->get<double>();
      break;
    }
  }
  auto usage = msg.find("usage");
  auto isErrorIt = msg.find("is_error");
  const bool isError = isErrorIt != msg.end() && isErrorIt->is_boolean() && isErrorIt->get<bool>();
  if (isError) {
    // What the CLI says went wrong ("Not logged in · Please run /login"). A turn ended by an
    // interrupt carries no result text, only diagnostics: the user's own doing, not an error.
    if (std::string text = stringMember(msg, "result"); !text.empty()) out.push_back(make(event::kError, std::move(text)));
  }
  out.push_back(make(event::kTurnCompleted, {},
                     {{"costUsd", cost},
                      {"usage", usage != msg.end() && usage->is_object() ? *usage : json(nullptr)},
                      {"isError", isError},
                      {"subtype", stringMember(msg, "subtype")}}));
}

void ClaudeTranslator::handleControlRequest(const json& msg, std::vector<RuntimeEvent>& out) {
  const json* request = objectMember(msg, "request");
  if (!request || stringMember(*request, "subtype") != "can_use_tool") return;
  auto input = request->find("input");
  const std::string name = stringMember(*request, "tool_name");
  out.push_back(make(event::kApprovalRequested, name,
                     {{"approvalId", stringMember(msg, "request_id")},
                      {"toolId", stringMember(*request, "tool_use_id")},
                      {"name", name},
                      {"input", input != request->end() && input->is_object() ? *input : json(nullptr)}}));
}

}  // namespace quillet::chat
