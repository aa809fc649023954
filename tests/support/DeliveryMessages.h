// Reads a delivery the way the page does: the messages it holds, with a stream's event carrying
// its text as its one argument in either format. Throws on a malformed delivery.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::testing {

inline std::vector<nlohmann::json> deliveryMessages(std::string_view data, bool binary) {
  if (!binary) return nlohmann::json::parse(data).get<std::vector<nlohmann::json>>();
  if (data.size() < 4) throw std::runtime_error("binary delivery without its length");
  uint32_t listSize = 0;
  for (int i = 3; i >= 0; --i) listSize = (listSize << 8) | static_cast<unsigned char>(data[data.size() - 4 + i]);
  if (listSize > data.size() - 4) throw std::runtime_error("binary delivery shorter than its list");
  const size_t listStart = data.size() - 4 - listSize;
  auto messages = nlohmann::json::parse(data.substr(listStart, listSize)).get<std::vector<nlohmann::json>>();
  size_t offset = 0;
  for (auto& m : messages) {
    if (!m.is_object() || !m.contains("bytes")) continue;
    const size_t n = m["bytes"].get<size_t>();
    if (offset + n > listStart) throw std::runtime_error("a stream's bytes run past the front part");
    m["args"] = nlohmann::json::array({std::string(data.substr(offset, n))});
    m.erase("bytes");
    offset += n;
  }
  if (offset != listStart) throw std::runtime_error("bytes in the front part that no message claims");
  return messages;
}

}  // namespace quillet::testing
