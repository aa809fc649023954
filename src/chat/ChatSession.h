// One structured chat session: a thin shell around an Adapter that passes the page's calls on
// and pumps the adapter's events, in order, to an event handler.
//
// Ways to end: close() stops the adapter, whose last event ("session.exited") ends the pump;
// the assistant exiting by itself ends the pump the same way. Either way the pump calls the
// exit handler once, after the last event. The destructor closes and joins the pump.
//
// Thread rules: every call from any thread. sendMessage, respondToApproval and close hold the
// session lock across the adapter call, so a send cannot race a close; interrupt takes no lock,
// so it reaches a turn while a send is in progress.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "chat/Adapter.h"
#include "core/Result.h"

namespace quillet::chat {

class Session;

using EventHandler = std::function<void(const std::string& id, const RuntimeEvent& ev)>;
// Called once, from the pump, after the last event; `session` tells one session of an id from
// a later one.
using ExitHandler = std::function<void(const std::string& id, const Session& session)>;

class Session {
 public:
  Session(std::string id, std::unique_ptr<Adapter> adapter);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& id() const { return id_; }

  // Errors: "session closed", else the adapter's.
  Status sendMessage(const std::string& text);
  Status respondToApproval(const std::string& approvalId, const std::string& decision);
  Status interrupt();
  // Success when already closed.
  Status close();

  // The adapter's events have all been delivered (set just before the exit handler runs).
  bool ended() const { return ended_.load(); }
  // The pump has returned: joining it no longer waits.
  bool finished() const { return finished_.load(); }

 private:
  friend Result<std::shared_ptr<Session>> NewSession(std::string, std::unique_ptr<Adapter>, EventHandler,
                                                     ExitHandler, const AdapterConfig&);
  void pump(EventHandler onEvent, ExitHandler onExit);

  const std::string id_;
  std::unique_ptr<Adapter> adapter_;
  std::mutex mu_;  // guards closed_ and orders calls into the adapter
  bool closed_ = false;
  std::atomic<bool> ended_{false};
  std::atomic<bool> finished_{false};
  std::jthread pump_;
};

// Starts the adapter with `config`, then the pump. Error: "start adapter: %w".
Result<std::shared_ptr<Session>> NewSession(std::string id, std::unique_ptr<Adapter> adapter, EventHandler onEvent,
                                            ExitHandler onExit, const AdapterConfig& config);

}  // namespace quillet::chat
