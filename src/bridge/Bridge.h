// One page connection's worth of traffic, independent of how the shell carries it.
//
// Incoming text (a JSON array of messages, or one message) is parsed here: calls run on the
// worker pool and their results are queued in the outbox; acks release flow control. Events
// emitted through events() are queued in the same outbox, so everything reaches the page in the
// order it was produced.
//
// Ends: the destructor closes the outbox (waking any blocked emitter) and then joins the
// workers, so no call outlives the bridge.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/Outbox.h"
#include "bridge/Registry.h"
#include "bridge/SerialLanes.h"
#include "bridge/WorkerPool.h"
#include "core/EventSink.h"

namespace quillet::bridge {

// Serialises with invalid UTF-8 replaced, never throwing.
std::string toWireText(const Json& message);

class Bridge final : public EventSink {
 public:
  explicit Bridge(const Registry& registry, size_t watermark = Outbox::kDefaultWatermark,
                  size_t maxDelivery = Outbox::kDefaultMaxDelivery, Outbox::Format format = Outbox::Format::Text);
  ~Bridge() override;

  Outbox& outbox() { return outbox_; }

  // Text received from the page. Any thread; never throws. A message that cannot be read is
  // answered with the error "malformed call: <problem>" when its id can still be read, and is
  // otherwise reported once on standard error and dropped; the other messages of the same text
  // are handled as usual. Other malformed input is reported on standard error and ignored (a
  // call with an id still gets an error reply).
  void receive(std::string_view text);

  // EventSink: any thread; waits above the watermark unless on the loop thread.
  void emit(std::string name) override;
  void emit(std::string name, nlohmann::json arg) override;
  void emitArgs(std::string name, nlohmann::json::array_t args) override;
  void emitPiece(std::string name, std::string piece) override;

 private:
  void handle(const Json& message);
  void refused(std::string_view raw, const std::string& problem);
  void reply(const Json& id, const CallOutcome& outcome);

  const Registry& registry_;
  Outbox outbox_;
  SerialLanes ordered_{workers_};
  WorkerPool workers_;  // declared last: joined first
};

}  // namespace quillet::bridge
