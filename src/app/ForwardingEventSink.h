// The event sink subsystems are built with. It forwards to the shell's sink once start-up has
// stored the shell context; before that, events have nowhere to go and are dropped.
#pragma once

#include <atomic>

#include "core/EventSink.h"

namespace quillet {

class ForwardingEventSink final : public EventSink {
 public:
  // `target` must outlive every later emit; the shell keeps it alive until after shutdown.
  void setTarget(EventSink* target) { target_.store(target, std::memory_order_release); }

  void emit(std::string name) override {
    if (auto* t = target_.load(std::memory_order_acquire)) t->emit(std::move(name));
  }
  void emit(std::string name, nlohmann::json arg) override {
    if (auto* t = target_.load(std::memory_order_acquire)) t->emit(std::move(name), std::move(arg));
  }
  void emitArgs(std::string name, nlohmann::json::array_t args) override {
    if (auto* t = target_.load(std::memory_order_acquire)) t->emitArgs(std::move(name), std::move(args));
  }
  void emitPiece(std::string name, std::string piece) override {
    if (auto* t = target_.load(std::memory_order_acquire)) t->emitPiece(std::move(name), std::move(piece));
  }

 private:
  std::atomic<EventSink*> target_{nullptr};
};

}  // namespace quillet
