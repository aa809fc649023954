// An event sink that forwards until it is closed, then drops everything: background work that
// is being stopped at shut-down sends nothing new once its owner has said it is done. (An emit
// already under way finishes; owners join their threads after closing.)
#pragma once

#include <atomic>

#include "core/EventSink.h"

namespace quillet {

class GatedEventSink final : public EventSink {
 public:
  explicit GatedEventSink(EventSink& target) : target_(target) {}

  void close() { open_.store(false, std::memory_order_release); }
  bool isOpen() const { return open_.load(std::memory_order_acquire); }

  void emit(std::string name) override {
    if (isOpen()) target_.emit(std::move(name));
  }
  void emit(std::string name, nlohmann::json arg) override {
    if (isOpen()) target_.emit(std::move(name), std::move(arg));
  }
  void emitArgs(std::string name, nlohmann::json::array_t args) override {
    if (isOpen()) target_.emitArgs(std::move(name), std::move(args));
  }
  void emitPiece(std::string name, std::string piece) override {
    if (isOpen()) target_.emitPiece(std::move(name), std::move(piece));
  }

 private:
  EventSink& target_;
  std::atomic<bool> open_{true};
};

}  // namespace quillet
