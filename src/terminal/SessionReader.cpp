/*
 * Runs a session's reading thread: a loop of blocking PTY reads that feeds the trace, the trust
 * answer and the event sink, then a teardown in a fixed order. A character cut off at the end of a
 * read travels to the next round in `carry`. `finished_` tells other threads when the teardown is
 * over.
 */
#include "terminal/SessionReader.h"

#include "terminal/OutputTrace.h"
#include "terminal/TerminalText.h"
#include "terminal/TrustAnswerer.h"

namespace quillet::terminal {

SessionReader::SessionReader(std::shared_ptr<Session> session, ReaderSettings settings)
    : session_(std::move(session)), settings_(std::move(settings)) {
  thread_ = std::thread([this] { run(); });
}

SessionReader::~SessionReader() {
  if (thread_.joinable()) thread_.join();
}

void SessionReader::run() {
  std::this_thread::sleep_for(kStartDelay);
  const std::string id = session_->id();
  const std::string outputEvent = "pty:output:" + id;
  const std::string exitEvent = "pty:exit:" + id;
  EventSink& events = *settings_.events;
  OutputTrace trace(settings_.debugDir, id);
  std::shared_ptr<Session> session = session_;
  TrustAnswerer trust([session](std::string_view keys) { return session->write(keys); },
                      settings_.logLine);

  std::string buf(kReadSize, '\0');
  std::string carry;
  for (;;) {
    auto n = session->pty().read(buf.data(), buf.size());
    if (!n) {
      // Not the usual end of a terminal; make sure the child does not outlive the session.
      session->close();
      break;
    }
    if (*n == 0) break;
    std::string data = std::move(carry);
    // A moved-from string has an unspecified value, so it is cleared before being used again.
    carry.clear();
    data.append(buf.data(), *n);
    size_t keep = trimIncompleteUTF8(data);
    carry.assign(data, keep);
    data.resize(keep);
    // A read of just E2 82 leaves nothing to send; both bytes wait in `carry`.
    if (data.empty()) continue;
    if (settings_.debug && settings_.debug->load(std::memory_order_relaxed)) trace.append(data);
    trust.observe(data);
    // The buffer is given away here, so the trace and the trust answer have to see it first.
    events.emitPiece(outputEvent, std::move(data));
  }
  if (!carry.empty()) events.emitPiece(outputEvent, std::move(carry));

  session->pty().child().wait();
  trust.cancel();
  events.emit(exitEvent);
  if (settings_.release) settings_.release(session);
  trace.close();
  // Dropping our references closes the master unless a caller is still writing through one.
  session.reset();
  session_.reset();
  // Pairs with the acquire in finished(): whoever sees true also sees the effects of the release
  // callback and the teardown before it.
  finished_.store(true, std::memory_order_release);
}

}  // namespace quillet::terminal
