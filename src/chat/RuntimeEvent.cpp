/*
 * Turns one event into the JSON the page gets, where a missing member means empty.
 */
#include "chat/RuntimeEvent.h"

namespace quillet::chat {

nlohmann::json RuntimeEvent::toJson() const {
  nlohmann::json out = nlohmann::json::object();
  out["type"] = type;
  if (!text.empty()) out["text"] = text;
  if (!data.is_null() && !data.empty()) out["data"] = data;
  return out;
}

}  // namespace quillet::chat
