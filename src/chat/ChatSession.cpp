/*
 * Starts an adapter, then runs one pump thread that hands its events on until nextEvent() returns
 * nothing, while callers use the same adapter from other threads.
 */
#include "chat/ChatSession.h"

namespace quillet::chat {

Session::Session(std::string id, std::unique_ptr<Adapter> adapter) : id_(std::move(id)), adapter_(std::move(adapter)) {}

Session::~Session() {
  (void)close();
  if (pump_.joinable()) pump_.join();
}

Result<std::shared_ptr<Session>> NewSession(std::string id, std::unique_ptr<Adapter> adapter, EventHandler onEvent,
                                            ExitHandler onExit, const AdapterConfig& config) {
  if (auto started = adapter->start(config); !started) return fail("start adapter", started.error());
  auto session = std::make_shared<Session>(std::move(id), std::move(adapter));
  // The pump holds a plain pointer: an owning one could make the pump drop the last reference and
  // join itself in the destructor.
  session->pump_ = std::jthread([s = session.get(), onEvent = std::move(onEvent), onExit = std::move(onExit)] {
    s->pump(onEvent, onExit);
  });
  return session;
}

void Session::pump(EventHandler onEvent, ExitHandler onExit) {
  while (auto ev = adapter_->nextEvent()) {
    if (onEvent) onEvent(id_, *ev);
  }
  // Set before the exit handler, so whoever is still registering the session can see that it is
  // over.
  ended_ = true;
  if (onExit) onExit(id_, *this);
  finished_ = true;
}

Status Session::sendMessage(const std::string& text) {
  std::lock_guard lock(mu_);
  if (closed_) return fail("session closed");
  return adapter_->sendMessage(text);
}

Status Session::respondToApproval(const std::string& approvalId, const std::string& decision) {
  std::lock_guard lock(mu_);
  if (closed_) return fail("session closed");
  return adapter_->respondToApproval(approvalId, decision);
}

Status Session::interrupt() { return adapter_->interrupt(); }

Status Session::close() {
  std::lock_guard lock(mu_);
  if (closed_) return ok();
  // Set before stop() and kept even if that fails, so a second close() returns success without
  // retrying.
  closed_ = true;
  return adapter_->stop();
}

}  // namespace quillet::chat
