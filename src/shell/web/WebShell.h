// The browser shell: the application's page and bridge served on 127.0.0.1 only, for end-to-end
// tests and for hosts without a display. One WebSocket carries calls and events; a newer page
// connection replaces the older one.
//
// Thread rules: run() owns the calling thread as the loop thread until quit(); everything else
// may be called from any thread. Ends: quit() stops the loop; run() then closes the outbox so no
// emitter stays blocked, and the destructor joins the call workers before the loop's state goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/EmbeddedTree.h"
#include "bridge/Registry.h"
#include "core/Result.h"
#include "core/ShellContext.h"

namespace quillet::web {

class WebShell final : public ShellContext {
 public:
  struct Options {
    uint16_t port = 0;  // 0: any free port
    size_t watermark = 0;  // 0: the default
    // A browser takes a WebSocket message at a cost per message, however large: during a
    // terminal flood 1 MB messages reach the terminal a quarter faster than 256 KB ones.
    size_t maxDelivery = 1024 * 1024;
    assets::EmbeddedTree assets;  // the page; empty: the embedded frontend (benchmarks swap it)
  };

  WebShell(const bridge::Registry& registry, Options options);
  ~WebShell() override;

  // Binds 127.0.0.1:<port> and picks the token.
  Status listen();
  uint16_t port() const;
  // http://127.0.0.1:<port>/?token=<token>
  std::string url() const;

  void run();

  EventSink& events() override;
  Result<std::string> chooseDirectory(const std::string& title) override;
  void quit() override;

  // For tests and benchmarks: the bytes not yet acknowledged by the page, and their peak.
  size_t pendingBytes() const;
  size_t peakPendingBytes() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::web
