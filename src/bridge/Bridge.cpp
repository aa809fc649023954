#include "bridge/Bridge.h"

#include <cstdio>
#include <optional>

#include "bridge/RefusedText.h"
#include "core/JsonText.h"

namespace quillet::bridge {

std::string toWireText(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Bridge::Bridge(const Registry& registry, size_t watermark, size_t maxDelivery, Outbox::Format format)
    : registry_(registry), outbox_(watermark, maxDelivery, format) {}

Bridge::~Bridge() { outbox_.close(); }

void Bridge::receive(std::string_view text) {
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) {
    if (parsed.is_array()) {
      for (const auto& m : parsed) handle(m);
    } else {
      handle(parsed);
    }
    return;
  }
  // Refused as a whole. Read it message by message: one broken message (a page writes a lone
  // surrogate escape for a broken paste) must not take the others with it, and its call still
  // needs an answer, or the page's promise never settles.
  for (std::string_view raw : splitMessages(text)) {
    Json message;
    try {
      message = Json::parse(raw);
    } catch (const Json::exception& e) {
      // Mostly a parse error; a number no double holds (1e999) is refused as out of range.
      refused(raw, parseProblem(e.what()));
      continue;
    }
    handle(message);
  }
}

void Bridge::refused(std::string_view raw, const std::string& problem) {
  if (auto id = readId(raw)) {
    reply(*id, CallOutcome::failure("malformed call: " + problem));
    return;
  }
  // Neither the text nor the id is written out: either may carry what the page was passing on.
  std::fprintf(stderr, "bridge: dropping a message without a readable id (%s)\n", problem.c_str());
}

void Bridge::handle(const Json& message) {
  if (!message.is_object()) {
    std::fprintf(stderr, "bridge: ignoring a message that is not an object\n");
    return;
  }
  auto type = message.find("type");
  if (type == message.end() || !type->is_string()) {
    std::fprintf(stderr, "bridge: ignoring a message without a type\n");
    return;
  }
  const auto& kind = type->get_ref<const std::string&>();
  if (kind == "ack") {
    auto n = message.find("delivery");
    if (n != message.end() && n->is_number_unsigned()) outbox_.ack(n->get<uint64_t>());
    return;
  }
  if (kind != "call") {
    std::fprintf(stderr, "bridge: ignoring a message of unknown type\n");
    return;
  }
  Json id = message.value("id", Json());
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    reply(id, CallOutcome::failure("call without a method name"));
    return;
  }
  Json args = message.value("args", Json::array());
  std::string name = method->get<std::string>();
  std::optional<std::string> lane;
  if (registry_.inOrder(name) && args.is_array() && !args.empty() && args[0].is_string()) {
    lane = args[0].get<std::string>();
  }
  auto run = [this, id = std::move(id), name = std::move(name), args = std::move(args)] {
    reply(id, registry_.call(name, args));
  };
  if (lane) {
    ordered_.post(*lane, std::move(run));
  } else {
    workers_.post(std::move(run));
  }
}

void Bridge::reply(const Json& id, const CallOutcome& outcome) {
  Json m = Json::object();
  if (outcome.ok) {
    m["type"] = "result";
    m["id"] = id;
    if (outcome.result) m["result"] = *outcome.result;
  } else {
    m["type"] = "error";
    m["id"] = id;
    m["error"] = outcome.error;
  }
  outbox_.push(toWireText(m), Outbox::Wait::Never);
}

void Bridge::emit(std::string name) { emitArgs(std::move(name), {}); }

void Bridge::emit(std::string name, nlohmann::json arg) {
  if (arg.is_string()) {
    // Terminal output takes this path: written directly, several times faster than the
    // library's serialiser, with the same text.
    const auto& text = arg.get_ref<const std::string&>();
    std::string wire;
    wire.reserve(text.size() + name.size() + 48);
    wire += R"({"type":"event","name":)";
    appendJsonString(wire, name);
    wire += R"(,"args":[)";
    appendJsonString(wire, text);
    wire += "]}";
    outbox_.push(std::move(wire), Outbox::Wait::IfFull);
    return;
  }
  nlohmann::json::array_t args;
  args.push_back(std::move(arg));
  emitArgs(std::move(name), std::move(args));
}

void Bridge::emitPiece(std::string name, std::string piece) {
  outbox_.pushPiece(std::move(name), std::move(piece));
}

void Bridge::emitArgs(std::string name, nlohmann::json::array_t args) {
  Json m = Json::object();
  m["type"] = "event";
  m["name"] = std::move(name);
  m["args"] = std::move(args);
  outbox_.push(toWireText(m), Outbox::Wait::IfFull);
}

}  // namespace quillet::bridge
