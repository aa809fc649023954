#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include "bridge/Bridge.h"
#include "bridge/Outbox.h"
#include "bridge/RefusedText.h"
#include "../support/DeliveryMessages.h"

namespace quillet::bridge {
namespace {

using namespace std::chrono_literals;

// Takes every delivery of the outbox as the shell's loop would, parsed into messages.
std::vector<Json> drainMessages(Outbox& outbox) {
  std::vector<Json> out;
  while (auto d = outbox.take()) {
    Json batch = Json::parse(d->data);
    for (auto& m : batch) out.push_back(std::move(m));
    outbox.ack(d->number);
  }
  return out;
}

// Waits (bounded) until the outbox has produced `count` messages.
std::vector<Json> collect(Outbox& outbox, size_t count) {
  std::vector<Json> out;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    auto more = drainMessages(outbox);
    out.insert(out.end(), more.begin(), more.end());
    if (out.size() < count) std::this_thread::sleep_for(1ms);
  }
  return out;
}

TEST(Outbox, MergesQueuedMessagesIntoCappedDeliveriesInOrder) {
  Outbox outbox(1 << 20, 100);
  for (int i = 0; i < 10; ++i) outbox.push(std::string(30, 'a' + i), Outbox::Wait::Never);
  std::vector<uint64_t> numbers;
  std::string all;
  while (auto d = outbox.take()) {
    numbers.push_back(d->number);
    EXPECT_LE(d->data.size(), 100u + 2 + 10) << "a delivery grew past its cap";
    all += d->data;
  }
  EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 2, 3, 4}));  // 3+3+3+1 messages of 30 bytes
  EXPECT_EQ(outbox.pendingBytes(), 300u);                   // delivered but not acknowledged
  outbox.ack(3);
  EXPECT_EQ(outbox.pendingBytes(), 30u);
  outbox.ack(4);
  EXPECT_EQ(outbox.pendingBytes(), 0u);
}

TEST(Outbox, OneOversizedMessageStillGoesOut) {
  Outbox outbox(1 << 20, 10);
  outbox.push(std::string(50, 'x'), Outbox::Wait::Never);
  auto d = outbox.take();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->data, "[" + std::string(50, 'x') + "]");
}

TEST(Outbox, WakesOnceUntilDrained) {
  Outbox outbox;
  int wakes = 0;
  outbox.setWakeup([&] { ++wakes; });
  outbox.push("1", Outbox::Wait::Never);
  outbox.push("2", Outbox::Wait::Never);
  EXPECT_EQ(wakes, 1);
  while (outbox.take()) {
  }
  outbox.push("3", Outbox::Wait::Never);
  EXPECT_EQ(wakes, 2);
}

TEST(Outbox, FloodStaysUnderWatermarkAndArrivesWholeInOrder) {
  constexpr size_t kWatermark = 256 * 1024;
  constexpr size_t kPiece = 8 * 1024;
  constexpr size_t kPieces = 3000;  // ~24 MB through a 256 KB window
  Outbox outbox(kWatermark, 64 * 1024);
  std::atomic<bool> done{false};
  std::jthread producer([&] {
    for (size_t i = 0; i < kPieces; ++i) {
      std::string piece(kPiece, static_cast<char>('a' + i % 26));
      outbox.push(std::move(piece));
    }
    done = true;
  });
  size_t received = 0;
  size_t maxPending = 0;
  std::vector<std::pair<uint64_t, std::string>> unacked;
  while (received < kPieces) {
    maxPending = std::max(maxPending, outbox.pendingBytes());
    if (auto d = outbox.take()) {
      unacked.emplace_back(d->number, std::move(d->data));
    } else if (!unacked.empty()) {
      // A slow page: acknowledge the oldest delivery only now.
      std::this_thread::sleep_for(50us);
      auto [number, json] = std::move(unacked.front());
      unacked.erase(unacked.begin());
      for (size_t pos = 1; pos < json.size(); pos += kPiece + 1) {
        ASSERT_EQ(json[pos], static_cast<char>('a' + received % 26)) << "piece " << received;
        ++received;
      }
      outbox.ack(number);
    } else {
      std::this_thread::sleep_for(50us);
    }
  }
  producer.join();
  EXPECT_TRUE(done);
  // A blocked producer adds at most one piece beyond the watermark.
  EXPECT_LE(outbox.peakPendingBytes(), kWatermark + kPiece);
  EXPECT_LE(maxPending, kWatermark + kPiece);
}

// While the page is busy with deliveries, small pieces gather into one delivery instead of
// each going out alone; a call's result, a full delivery or an ack releases them.
TEST(Outbox, DeliveriesGrowWhileThePageIsBusy) {
  Outbox outbox(1 << 20, 100);
  int wakes = 0;
  outbox.setWakeup([&] { ++wakes; });
  outbox.push("a", Outbox::Wait::IfFull);
  ASSERT_EQ(wakes, 1);
  // The shells take until nothing comes back; that re-arms the wakeup.
  auto first = outbox.take();
  ASSERT_TRUE(first);
  EXPECT_FALSE(outbox.take());
  outbox.push("b", Outbox::Wait::IfFull);  // the page has only one delivery: goes at once
  EXPECT_EQ(wakes, 2);
  auto second = outbox.take();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data, "[b]");
  EXPECT_FALSE(outbox.take());

  // Two deliveries in flight: small pieces wait, and nobody is woken for them.
  for (char c : std::string("cdefg")) outbox.push(std::string(1, c), Outbox::Wait::IfFull);
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(outbox.take());
  outbox.ack(first->number);  // room again: one wakeup, one delivery holding all five
  EXPECT_EQ(wakes, 3);
  auto third = outbox.take();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->data, "[c,d,e,f,g]");
  EXPECT_FALSE(outbox.take());

  // A full delivery goes out however many are in flight.
  outbox.push(std::string(60, 'x'), Outbox::Wait::IfFull);
  EXPECT_FALSE(outbox.take());
  outbox.push(std::string(60, 'y'), Outbox::Wait::IfFull);
  EXPECT_EQ(wakes, 4);
  auto full = outbox.take();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->data, "[" + std::string(60, 'x') + "]");
  EXPECT_FALSE(outbox.take());

  // A result is never held: it goes out with what waits before it.
  outbox.push(R"({"type":"result"})", Outbox::Wait::Never);
  auto withResult = outbox.take();
  ASSERT_TRUE(withResult);
  EXPECT_EQ(withResult->data, "[" + std::string(60, 'y') + R"(,{"type":"result"}])");
  EXPECT_FALSE(outbox.take());

  // Nothing is lost when the page goes: a new connection gets what was held.
  outbox.push("z", Outbox::Wait::IfFull);
  EXPECT_FALSE(outbox.take());
  outbox.resetConnection();
  auto afterReset = outbox.take();
  ASSERT_TRUE(afterReset);
  EXPECT_EQ(afterReset->data, "[z]");
}

TEST(Outbox, LoopThreadNeverWaits) {
  Outbox outbox(10, 1000);
  outbox.setLoopThread(std::this_thread::get_id());
  for (int i = 0; i < 100; ++i) outbox.push(std::string(10, 'x'));  // would block anywhere else
  EXPECT_EQ(outbox.pendingBytes(), 1000u);
}

TEST(Outbox, CloseReleasesABlockedProducer) {
  Outbox outbox(10, 1000);
  outbox.push(std::string(10, 'x'));
  auto blocked = std::async(std::launch::async, [&] { outbox.push("more"); });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  outbox.close();
  EXPECT_EQ(blocked.wait_for(10s), std::future_status::ready);
}

// Terminal output arrives one PTY read at a time; the page gets each run of one stream's pieces
// as one event, in order with everything else, in both delivery formats.
TEST(Outbox, PiecesOfOneStreamReachThePageJoinedInEitherFormat) {
  for (auto format : {Outbox::Format::Text, Outbox::Format::Binary}) {
    SCOPED_TRACE(format == Outbox::Format::Text ? "text" : "binary");
    Outbox outbox(1 << 20, 1 << 20, format);
    outbox.pushPiece("pty:output:a", "one \"quoted\"\r\n");
    outbox.pushPiece("pty:output:a", "two \x1b[1m\xC3\xA9");
    outbox.pushPiece("pty:output:a", "");  // nothing to send
    outbox.push(R"({"type":"event","name":"status"})");
    outbox.pushPiece("pty:output:b", "other tab");
    outbox.pushPiece("pty:output:a", "three");
    auto d = outbox.take();
    ASSERT_TRUE(d);
    EXPECT_FALSE(outbox.take());
    auto event = [](const char* name, std::string text) {
      return Json({{"type", "event"}, {"name", name}, {"args", Json::array({std::move(text)})}});
    };
    std::vector<Json> expected{event("pty:output:a", "one \"quoted\"\r\ntwo \x1b[1m\xC3\xA9"),
                               Json({{"type", "event"}, {"name", "status"}}), event("pty:output:b", "other tab"),
                               event("pty:output:a", "three")};
    EXPECT_EQ(quillet::testing::deliveryMessages(d->data, format == Outbox::Format::Binary), expected);
    outbox.ack(d->number);
    EXPECT_EQ(outbox.pendingBytes(), 0u);
  }
}

// The binary layout, byte for byte: the pieces' bytes (with what is not UTF-8 replaced, so the
// page can hand them to the widget as they are), then the message list, then its length.
TEST(Outbox, BinaryDeliveryCarriesRawBytesThenTheListThenItsLength) {
  Outbox outbox(1 << 20, 1 << 20, Outbox::Format::Binary);
  outbox.pushPiece("p", std::string("a\xFF", 2));
  outbox.pushPiece("p", "b");
  outbox.push(R"({"type":"result","id":1})", Outbox::Wait::Never);
  auto d = outbox.take();
  ASSERT_TRUE(d);
  const std::string list = R"([{"type":"event","name":"p","bytes":5},{"type":"result","id":1}])";
  std::string length(4, '\0');
  length[0] = static_cast<char>(list.size());
  EXPECT_EQ(d->data, "a\xEF\xBF\xBD" "b" + list + length);
}

class BridgeTest : public ::testing::Test {
 protected:
  Registry registry;
};

TEST_F(BridgeTest, CallsProduceResultsAndErrorsWithTheirIds) {
  registry.bind("Double", [](int v) { return v * 2; });
  registry.bind("Fail", []() -> Status { return fail("session not found: x"); });
  registry.bind("Quiet", [] {});
  Bridge bridge(registry);
  bridge.receive(R"([{"type":"call","id":1,"method":"Double","args":[21]},
                     {"type":"call","id":2,"method":"Fail","args":[]},
                     {"type":"call","id":3,"method":"Quiet","args":[]},
                     {"type":"call","id":4,"method":"Nope","args":[]}])");
  auto messages = collect(bridge.outbox(), 4);
  ASSERT_EQ(messages.size(), 4u);
  std::map<int, Json> byId;
  for (auto& m : messages) byId[m["id"].get<int>()] = m;
  EXPECT_EQ(byId[1], Json({{"type", "result"}, {"id", 1}, {"result", 42}}));
  EXPECT_EQ(byId[2], Json({{"type", "error"}, {"id", 2}, {"error", "session not found: x"}}));
  EXPECT_EQ(byId[3], Json({{"type", "result"}, {"id", 3}}));  // resolves with no value
  EXPECT_EQ(byId[4], Json({{"type", "error"}, {"id", 4}, {"error", "unknown method: Nope"}}));
}

TEST_F(BridgeTest, MalformedInputIsIgnoredAndLaterCallsStillWork) {
  registry.bind("Ping", [] { return std::string("pong"); });
  Bridge bridge(registry);
  for (const char* bad : {"not json", "42", "[1,2]", R"({"type":"call","id":9})", R"({"id":1})",
                          R"({"type":"ack","delivery":"x"})", R"({"type":"call","id":5,"method":"Ping","args":"x"})"}) {
    bridge.receive(bad);
  }
  bridge.receive(R"({"type":"call","id":7,"method":"Ping","args":[]})");
  auto messages = collect(bridge.outbox(), 3);
  ASSERT_EQ(messages.size(), 3u);
  std::map<int, Json> byId;
  for (auto& m : messages) byId[m["id"].get<int>()] = m;
  EXPECT_EQ(byId[9]["error"], "call without a method name");
  EXPECT_EQ(byId[5]["error"], "Ping: arguments must be a list");
  EXPECT_EQ(byId[7]["result"], "pong");
}

TEST_F(BridgeTest, AMessageTheParserRefusesIsAnsweredWhenItsIdCanBeRead) {
  registry.bind("Echo", [](std::string text) { return text; });
  auto error = [](Json id, const std::string& problem) {
    return Json({{"type", "error"}, {"id", std::move(id)}, {"error", "malformed call: " + problem}});
  };
  auto result = [](int id, const std::string& text) { return Json({{"type", "result"}, {"id", id}, {"result", text}}); };
  const std::string lowAlone = "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF";
  const std::string highAlone = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
  struct Case {
    std::string text;
    std::vector<Json> replies;  // in any order
    int droppedLines;           // "dropping" lines on standard error
  };
  const std::vector<Case> cases = {
      // A broken paste, as the page's JSON.stringify writes it.
      {R"({"type":"call","id":1,"method":"Echo","args":["secret \udfff paste"]})", {error(1, lowAlone)}, 0},
      // The id after the broken text; a high surrogate alone; a string id.
      {R"({"type":"call","method":"Echo","args":["x \ud800"],"id":2})", {error(2, highAlone)}, 0},
      {R"({"type":"call","id":"s-3","method":"Echo","args":["\udfff"]})", {error("s-3", lowAlone)}, 0},
      // In a delivery of several, the good calls are still served.
      {R"([{"type":"call","id":4,"method":"Echo","args":["fine"]},
           {"type":"call","id":5,"method":"Echo","args":["secret \udfff"]},
           {"type":"ack","delivery":1},
           {"type":"call","id":6,"method":"Echo","args":["also \"fine\" ]}"]}])",
       {result(4, "fine"), error(5, lowAlone), result(6, "also \"fine\" ]}")}, 0},
      // An ill-formed byte, and a delivery cut off after an id.
      {"{\"type\":\"call\",\"id\":7,\"method\":\"Echo\",\"args\":[\"secret \xff\"]}",
       {error(7, "invalid string: ill-formed UTF-8 byte")}, 0},
      {R"([{"type":"call","id":8,"method":"Echo","args":["secret)", {error(8, "invalid string: missing closing quote")}, 0},
      // No readable id: dropped with one line each, whatever the id holds.
      {R"({"type":"call","method":"Echo","args":["secret \udfff"]})", {}, 1},
      {R"({"type":"call","id":"\udfff","method":"Echo","args":["secret"]})", {}, 1},
      {R"({"type":"call","id":{"n":1},"method":"Echo","args":["secret \udfff"]})", {}, 1},
      {R"([{"args":["secret \udfff"]}, "secret \udfff", secret])", {}, 3},
      {"secret \"\\udfff", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Bridge bridge(registry);
    ::testing::internal::CaptureStderr();
    bridge.receive(c.text);
    auto messages = collect(bridge.outbox(), c.replies.size());
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::sort(messages.begin(), messages.end());
    auto want = c.replies;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Json(messages), Json(want));
    int dropped = 0;
    for (size_t at = log.find("dropping"); at != std::string::npos; at = log.find("dropping", at + 1)) ++dropped;
    EXPECT_EQ(dropped, c.droppedLines) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the message's text reached the log: " << log;
  }
  // Nothing more arrives later, and the bridge still serves calls.
  Bridge bridge(registry);
  bridge.receive(R"({"type":"call","id":1,"args":["\udfff"]})");
  bridge.receive(R"({"type":"call","id":2,"method":"Echo","args":["after"]})");
  EXPECT_EQ(collect(bridge.outbox(), 2), (std::vector<Json>{error(1, lowAlone), result(2, "after")}));
}

TEST(RefusedText, MessagesAreToldApartWhateverTheirStringsHold) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {R"( {"a":"]"} )", {R"({"a":"]"})"}},
      {R"([ {"a":"\"],[{"}, 2 ,"x\\" ,[[]] ])", {R"({"a":"\"],[{"})", "2", R"("x\\")", "[[]]"}},
      {"[]", {}},
      {R"([1, {"open":"never closed)", {"1", R"({"open":"never closed)"}},
      {R"([1 2])", {"1 2]"}},
      {"[", {""}},
  };
  for (const auto& [text, want] : cases) {
    auto got = splitMessages(text);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), want) << text;
  }
  EXPECT_EQ(readId(R"({"idx":1,"nested":{"id":2},"id":3})"), Json(3));
  EXPECT_EQ(readId(R"({"id":-4.5e1})"), Json(-45.0));
  EXPECT_EQ(readId(R"({"id":true})"), std::nullopt);
  EXPECT_EQ(readId(R"([{"id":1}])"), std::nullopt);
  // Deep nesting is skipped without recursion.
  EXPECT_EQ(readId("{\"x\":" + std::string(100000, '[') + ",\"id\":9}"), std::nullopt);
  EXPECT_EQ(readId("{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"id\":9}"), Json(9));
}

TEST_F(BridgeTest, CallsRunConcurrently) {
  std::promise<void> release;
  auto released = release.get_future().share();
  registry.bind("Wait", [released] {
    released.wait();
    return 1;
  });
  registry.bind("Release", [&release] { release.set_value(); });
  Bridge bridge(registry);
  // Wait blocks until Release runs: only a second worker can run it.
  bridge.receive(R"([{"type":"call","id":1,"method":"Wait","args":[]},
                     {"type":"call","id":2,"method":"Release","args":[]}])");
  auto messages = collect(bridge.outbox(), 2);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(BridgeTest, OrderedCallsForOneSessionRunAsSentWhileOtherSessionsGoOn) {
  std::mutex mu;
  std::vector<int> seen;
  std::promise<void> release;
  auto released = release.get_future().share();
  registry.bind("Type", [&](std::string session, int n) {
    if (session == "held") released.wait();
    // Uneven work, so workers running side by side would finish out of order.
    std::this_thread::sleep_for(std::chrono::microseconds((n * 7919) % 300));
    std::lock_guard lock(mu);
    if (session == "a") seen.push_back(n);
  });
  registry.bind("Release", [&release] { release.set_value(); });
  registry.keepInOrder({"Type"});
  Bridge bridge(registry);

  // A session whose call is stuck holds up only itself: "a" and the release still run.
  bridge.receive(R"([{"type":"call","id":0,"method":"Type","args":["held",0]}])");
  Json batch = Json::array();
  constexpr int kCalls = 200;
  for (int n = 1; n <= kCalls; ++n) {
    batch.push_back({{"type", "call"}, {"id", n}, {"method", "Type"}, {"args", {"a", n}}});
  }
  bridge.receive(batch.dump());
  auto messages = collect(bridge.outbox(), kCalls);
  ASSERT_EQ(messages.size(), static_cast<size_t>(kCalls));
  bridge.receive(R"([{"type":"call","id":-1,"method":"Release","args":[]}])");
  ASSERT_EQ(collect(bridge.outbox(), 2).size(), 2u);  // the release and the held call
  std::vector<int> expected(kCalls);
  std::iota(expected.begin(), expected.end(), 1);
  std::lock_guard lock(mu);
  EXPECT_EQ(seen, expected);
}

TEST_F(BridgeTest, EventsFromOneThreadArriveInOrderWithZeroOrOneArgument) {
  Bridge bridge(registry);
  std::jthread a([&] {
    for (int i = 0; i < 500; ++i) bridge.emit("a", i);
  });
  std::jthread b([&] {
    for (int i = 0; i < 500; ++i) bridge.emit("b");
  });
  a.join();
  b.join();
  auto messages = collect(bridge.outbox(), 1000);
  ASSERT_EQ(messages.size(), 1000u);
  int nextA = 0;
  for (auto& m : messages) {
    EXPECT_EQ(m["type"], "event");
    if (m["name"] == "a") {
      EXPECT_EQ(m["args"], Json::array({nextA}));
      ++nextA;
    } else {
      EXPECT_EQ(m["args"], Json::array());
    }
  }
  EXPECT_EQ(nextA, 500);
}

TEST_F(BridgeTest, EventsWithSeveralArgumentsKeepThemSeparateAndInOrder) {
  Bridge bridge(registry);
  bridge.emitArgs("setup:install-done", {Json("git"), Json(false), Json("exit status 1")});
  bridge.emitArgs("none", {});
  auto messages = collect(bridge.outbox(), 2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], Json({{"type", "event"}, {"name", "setup:install-done"},
                               {"args", Json::array({"git", false, "exit status 1"})}}));
  EXPECT_EQ(messages[1]["args"], Json::array());
}

TEST_F(BridgeTest, InvalidUtf8IsReplacedNotFatal) {
  Bridge bridge(registry);
  bridge.emit("pty:output:x", std::string("ok \xff\xfe end"));
  auto messages = collect(bridge.outbox(), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["args"][0], "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

}  // namespace
}  // namespace quillet::bridge
