// The bridge's traffic carried over the web view, along one of two routes chosen for the
// channel's life. Page → backend: through the page extension's messages (the page's
// `__quilletPost`) where it is installed, else through the "quillet" script message handler,
// whose messages the view can only hand over as script values, after starting a script engine
// of its own for them. Backend → page:
//   - PageExtension: each delivery (in the outbox's binary format) goes as a message to the
//     page extension in the web process (shell/webprocess), which hands its bytes to the page's
//     `window.__quilletDeliver` as an ArrayBuffer. Terminal output reaches the widget as bytes,
//     with no text conversion on either side.
//   - ScriptCall (no extension installed): calls `window.__quilletDeliver(batch)` with the batch
//     (a JSON array's text) as an argument, never spliced into script text.
//
// A page load starts a new connection. The page counts as connected once it has posted its
// first message: its runtime defines the delivery function before it first sends, so nothing
// is handed to a page that could not take it; until then messages wait in the outbox.
//
// Deliveries are outstanding up to a window of kWindowBytes (always at least one); one
// completes when the page's delivery function has returned (its handlers have run, their
// promises may still be pending: flow control is the acks' job). The window keeps the web
// process fed while a completion travels back, without one round trip per delivery; while it
// is full, the outbox merges what arrives into the next capped delivery instead of queueing
// many small ones there.
//
// Thread rule: loop thread only. Ends: detach() (before the view goes) cancels deliveries in
// flight; their completions, whenever they run, no longer reach this object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "bridge/Bridge.h"

namespace quillet::gtk {

class PageChannel {
 public:
  static constexpr const char* kHandlerName = "quillet";
  enum class Route { ScriptCall, PageExtension };

  // What the bridge's outbox must write for a route: binary for the extension, which also takes
  // large deliveries well (as a browser's socket does); text for script calls, whose argument
  // gets slower per byte above a few hundred KB.
  static bridge::Outbox::Format formatFor(Route route) {
    return route == Route::PageExtension ? bridge::Outbox::Format::Binary : bridge::Outbox::Format::Text;
  }
  static size_t maxDeliveryFor(Route route) {
    return route == Route::PageExtension ? 1024 * 1024 : bridge::Outbox::kDefaultMaxDelivery;
  }
  // Bytes sent and not yet answered: a few full deliveries, so the page has the next ones at
  // hand while it runs one. With one alone, every delivery waited a whole round trip.
  static size_t windowBytesFor(Route route) { return 4 * maxDeliveryFor(route); }

  // The bridge's outbox writes formatFor(route).
  PageChannel(bridge::Bridge& bridge, Route route);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Registers the message handler on the view's content manager and starts listening.
  void attach(WebKitWebView* view);
  void detach();

  // A new document is loading: the old page's deliveries are void.
  void pageLoadStarted();
  // Hands queued messages to the page, as far as it is connected and has room.
  void drain();

  // Deliveries the page has finished handling since start. Any thread.
  uint64_t deliveriesHandled() const { return handled_.load(std::memory_order_relaxed); }

 private:
  struct Link {
    PageChannel* channel;
  };
  struct Completion;

  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean onPosted(WebKitWebView*, WebKitUserMessage* message, gpointer data);
  static void onCalled(GObject* source, GAsyncResult* result, gpointer data);
  static void onAnswered(GObject* source, GAsyncResult* result, gpointer data);
  void received(std::string text);
  void delivered(uint64_t generation, size_t bytes, const char* failure);
  void send(std::string batch);
  void call(std::string batch, gpointer completion);
  void message(std::string batch, gpointer completion);

  bridge::Bridge& bridge_;
  const Route route_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  gulong messageSignal_ = 0;
  gulong postSignal_ = 0;
  GCancellable* cancellable_ = nullptr;
  std::shared_ptr<Link> link_;
  bool connected_ = false;
  uint64_t generation_ = 0;
  size_t inFlightBytes_ = 0;
  int inFlightCalls_ = 0;
  std::atomic<uint64_t> handled_{0};
};

}  // namespace quillet::gtk
