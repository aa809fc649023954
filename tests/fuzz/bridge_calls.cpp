// The page's call messages as both shells hand them to the bridge (one text per WebSocket message
// or per web-view message), with replies going out in both delivery formats. Beyond no crash:
// every delivery the page receives is well formed (text: one JSON array; binary: UTF-8 stream
// bytes, then a JSON array whose "bytes" add up to them, then the array's length).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/Bridge.h"
#include "bridge/RefusedText.h"
#include "core/Result.h"
#include "terminal/TerminalText.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

namespace {

// The bridge of the input under way, for the "Emit" method (run on a worker thread).
std::atomic<bridge::Bridge*> current{nullptr};

const bridge::Registry& registry() {
  static const bridge::Registry r = [] {
    bridge::Registry reg;
    reg.bind("Echo", [](std::string text) { return text; });
    reg.bind("Add", [](int a, int64_t b) { return static_cast<int64_t>(a) + b / 2; });
    reg.bind("Words", [](bool keep, std::vector<std::string> words) {
      return keep ? words : std::vector<std::string>{};
    });
    reg.bind("Refuse", [](std::string why) -> Status { return fail("refused: " + why); });
    reg.bind("Nothing", [] {});
    reg.bind("Write", [](std::string session, std::string data) { return session.size() + data.size(); });
    // Terminal output passes through the outbox as stream pieces, in whatever bytes it has.
    reg.bind("Emit", [](std::string name, std::string piece) {
      if (auto* b = current.load()) b->emitPiece("pty:output:" + name, piece);
    });
    reg.keepInOrder({"Write"});
    return reg;
  }();
  return r;
}

void checkTextDelivery(const std::string& data) {
  auto parsed = nlohmann::json::parse(data, nullptr, false);
  require(!parsed.is_discarded() && parsed.is_array(), "a text delivery is one JSON array");
}

void checkBinaryDelivery(const std::string& data) {
  require(data.size() >= 4, "a binary delivery ends in its list's length");
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(data[data.size() - 4 + i])) << (8 * i);
  require(n <= data.size() - 4, "the list's length fits the delivery");
  const size_t front = data.size() - 4 - n;
  auto list = nlohmann::json::parse(std::string_view(data).substr(front, n), nullptr, false);
  require(!list.is_discarded() && list.is_array(), "a binary delivery's list is one JSON array");
  size_t bytes = 0;
  for (const auto& m : list) {
    if (m.is_object() && m.contains("bytes")) bytes += m["bytes"].get<size_t>();
  }
  require(bytes == front, "the stream pieces add up to the front part");
  require(terminal::isValidUTF8(std::string_view(data).substr(0, front)), "stream bytes are UTF-8");
}

void drain(bridge::Bridge& bridge, bool binary) {
  while (auto delivery = bridge.outbox().take()) {
    if (binary) {
      checkBinaryDelivery(delivery->data);
    } else {
      checkTextDelivery(delivery->data);
    }
    bridge.outbox().ack(delivery->number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the shell: the browser shell's deliveries are binary, the window's text.
  const bool binary = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The pieces the bridge falls back to, on their own.
  for (std::string_view raw : bridge::splitMessages(text)) (void)bridge::readId(raw);

  {
    bridge::Bridge bridge(registry(), bridge::Outbox::kDefaultWatermark, 4096,
                          binary ? bridge::Outbox::Format::Binary : bridge::Outbox::Format::Text);
    current = &bridge;
    bridge.receive(text);
    drain(bridge, binary);
    current = nullptr;
  }
  return 0;
}
