// Where backend work reports to the page: named events with a list of JSON arguments (most carry
// none or one; the install events carry several, such as an id, a flag and an error text).
//
// Thread rule: emit may be called from any thread. Events from one thread arrive in the order
// they were emitted. When the page is behind by more than the shell's watermark, emit called from
// a worker thread (a PTY reader, an installer) waits until the page catches up, which is how a
// terminal flood slows its child instead of growing memory; emit never waits on the shell's own
// loop thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quillet {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string name) = 0;
  virtual void emit(std::string name, nlohmann::json arg) = 0;
  // Several arguments, delivered to the page's handler as separate parameters, in order.
  virtual void emitArgs(std::string name, nlohmann::json::array_t args) = 0;
  // One piece of a stream of text, such as a terminal's output, holding whole UTF-8 sequences.
  // The page's handler gets the text, possibly joined with the pieces of the same stream sent
  // just before or after it; a shell may carry it without JSON in between.
  virtual void emitPiece(std::string name, std::string piece) {
    emit(std::move(name), nlohmann::json(std::move(piece)));
  }
};

// Drops everything; the sink in use before the shell hands over its own.
class NullEventSink final : public EventSink {
 public:
  void emit(std::string) override {}
  void emit(std::string, nlohmann::json) override {}
  void emitArgs(std::string, nlohmann::json::array_t) override {}
};

}  // namespace quillet
