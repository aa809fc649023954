// Flow control in the browser shell: a worker floods a slow WebSocket page with terminal-sized
// pieces of output. Everything arrives in order, byte for byte, in binary frames, and the shell
// never holds more than its watermark plus the one piece that crossed it.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "bridge/Outbox.h"
#include "bridge/Registry.h"
#include "shell/web/WebShell.h"
#include "../support/DeliveryMessages.h"
#include "../support/FloodPiece.h"

namespace quillet::web {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr size_t kPiece = 8192;
constexpr size_t kTotal = 200u * 1024 * 1024;
constexpr size_t kPieces = kTotal / kPiece;
constexpr size_t kEventOverhead = 64;  // name and framing of one serialised event

std::string piece(size_t n) { return quillet::testing::floodPiece(n, kPiece); }

TEST(WebShellFlow, TwoHundredMegabytesReachASlowPageWholeAndInOrderUnderTheWatermark) {
  bridge::Registry registry;
  WebShell shell(registry, WebShell::Options{});
  ASSERT_TRUE(shell.listen());
  std::jthread loop([&] { shell.run(); });
  const std::string url = shell.url();
  const std::string token = url.substr(url.find("token=") + 6);
  const std::string self = "127.0.0.1:" + std::to_string(shell.port());

  net::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), shell.port()));
  ws.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& req) { req.set(beast::http::field::origin, "http://" + self); }));
  ws.read_message_max(0);
  ws.handshake(self, "/bridge?token=" + token);

  std::jthread worker([&] {
    for (size_t i = 0; i < kPieces; ++i) shell.events().emitPiece("piece", piece(i));
  });

  // Pieces next to each other arrive joined; cut the stream back into pieces as it comes.
  size_t expected = 0;
  std::string stream;
  uint64_t delivery = 0;
  std::string firstProblem;
  size_t largestDelivery = 0;
  while (expected < kPieces) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws.read(buffer, ec);
    ASSERT_FALSE(ec) << ec.message() << " after " << expected << " pieces";
    ASSERT_TRUE(ws.got_binary()) << "deliveries travel as binary frames";
    ++delivery;
    const std::string data = beast::buffers_to_string(buffer.data());
    largestDelivery = std::max(largestDelivery, data.size());
    for (const auto& m : quillet::testing::deliveryMessages(data, true)) {
      if (m.value("type", "") != "event" || m.value("name", "") != "piece") continue;
      stream += m["args"][0].get<std::string>();
    }
    size_t used = 0;
    for (; stream.size() - used >= kPiece; used += kPiece, ++expected) {
      if (firstProblem.empty() && stream.compare(used, kPiece, piece(expected)) != 0) {
        firstProblem = "piece " + std::to_string(expected) + " differs";
      }
    }
    stream.erase(0, used);
    // A deliberately slow page: it takes its time over every delivery before acking.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    ws.write(net::buffer(nlohmann::json({{"type", "ack"}, {"delivery", delivery}}).dump()));
  }
  worker.join();

  EXPECT_EQ(firstProblem, "");
  EXPECT_EQ(expected, kPieces);
  EXPECT_EQ(stream, "");
  const size_t watermark = bridge::Outbox::kDefaultWatermark;
  EXPECT_LE(shell.peakPendingBytes(), watermark + kPiece + kEventOverhead);
  EXPECT_GE(shell.peakPendingBytes(), watermark - kPiece - kEventOverhead) << "the flood never met the watermark";
  EXPECT_LE(largestDelivery, web::WebShell::Options{}.maxDelivery + kEventOverhead) << "deliveries are capped";
  shell.quit();
}

}  // namespace
}  // namespace quillet::web
