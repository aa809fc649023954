// The one reader thread of a session started by the terminal service.
//
// It forwards output as `pty:output:<id>` events in whole UTF-8 characters (at most 4 bytes are
// carried over to the next read), copies it to the debug trace when tracing is on, lets the
// folder-trust answer watch it, and when the terminal has ended (the child and every other
// holder of the terminal side gone, or the session closed) emits what was carried over, reaps
// the child, emits `pty:exit:<id>` as the session's last event and lets the registry forget the
// session.
//
// Back-pressure: emit() blocks while the page is too far behind, so the reader stops reading
// and the kernel slows the child; nothing is buffered here beyond one read.
//
// Thread rules: constructed and destroyed by the terminal service; the destructor joins, so the
// session must have been closed (or its child must end) for it to return.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/EventSink.h"
#include "terminal/Session.h"

namespace quillet::terminal {

struct ReaderSettings {
  EventSink* events = nullptr;
  const std::atomic<bool>* debug = nullptr;
  std::string debugDir;  // "" = no trace
  // Called once the session has ended, after its exit event.
  std::function<void(const std::shared_ptr<Session>&)> release;
  std::function<void(const std::string&)> logLine;
};

class SessionReader {
 public:
  // Output starts to be read this long after the start, so that a page that creates the
  // session right after subscribing has its listeners in place.
  static constexpr std::chrono::milliseconds kStartDelay{50};
  // Everything a flooding child has written by the time the reader comes round goes out as one
  // event, up to this much: per-event costs, not bytes, dominate a flood.
  static constexpr size_t kReadSize = 64 * 1024;

  SessionReader(std::shared_ptr<Session> session, ReaderSettings settings);
  ~SessionReader();
  SessionReader(const SessionReader&) = delete;
  SessionReader& operator=(const SessionReader&) = delete;

  bool finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  void run();

  std::shared_ptr<Session> session_;
  ReaderSettings settings_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace quillet::terminal
