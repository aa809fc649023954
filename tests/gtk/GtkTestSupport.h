// Helpers for tests that run the real window under a virtual display: a small page runtime
// speaking the shell's protocol, a place where the page's reports land, and a watchdog that
// ends a run whose window loop stopped answering.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gio/gio.h>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "assets/EmbeddedTree.h"
#include "core/ShellContext.h"

namespace quillet::gtk::testing {

// Ends the window's loop when a test's driver returns by any path, a failed ASSERT included.
struct QuitAtEnd {
  ShellContext& shell;
  ~QuitAtEnd() { shell.quit(); }
};

// The page side of the protocol, as small as it gets: calls posted through the message
// handler, deliveries taken by window.__quilletDeliver(batch) one after another, each acked
// once its handlers (and their promises) have finished. A delivery is JSON text (script calls)
// or binary (the page extension, which calls in from outside the page's tasks: handled in a
// task of the page's own, through a message channel); a stream's bytes reach its handler as text.
inline constexpr const char* kRuntimeJs = R"JS(
(() => {
  // As the app's page does: through the page extension where the window has one.
  const extensionPost = window.__quilletPost;
  const post = (m) => typeof extensionPost === "function" ? extensionPost(JSON.stringify(m))
                                                          : window.webkit.messageHandlers.quillet.postMessage(JSON.stringify(m));
  let nextId = 1, received = 0, chain = Promise.resolve();
  const pending = new Map(), handlers = new Map();
  window.call = (method, ...args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    post([{ type: "call", id, method, args }]);
  });
  window.on = (name, fn) => handlers.set(name, fn);
  const text = new TextDecoder();
  const readBinary = (buffer) => {
    const size = buffer.byteLength;
    const listSize = new DataView(buffer).getUint32(size - 4, true);
    const listStart = size - 4 - listSize;
    const messages = JSON.parse(text.decode(new Uint8Array(buffer, listStart, listSize)));
    let offset = 0;
    for (const m of messages) {
      if (typeof m.bytes !== "number") continue;
      m.args = [text.decode(new Uint8Array(buffer, offset, m.bytes))];
      offset += m.bytes;
    }
    return messages;
  };
  const handle = (batch) => {
    const n = ++received;
    chain = chain.then(async () => {
      const waits = [];
      for (const m of typeof batch === "string" ? JSON.parse(batch) : readBinary(batch)) {
        if (m.type === "result" || m.type === "error") {
          const c = pending.get(m.id);
          pending.delete(m.id);
          if (c && m.type === "result") c.resolve(m.result);
          if (c && m.type === "error") c.reject(new Error(m.error));
        } else if (m.type === "event") {
          const h = handlers.get(m.name);
          const out = h ? h(...m.args) : undefined;
          if (out && typeof out.then === "function") waits.push(out);
        }
      }
      await Promise.all(waits);
      post([{ type: "ack", delivery: n }]);
    });
    return chain;
  };
  const channel = new MessageChannel();
  channel.port1.onmessage = (e) => handle(e.data);
  window.__quilletDeliver = (batch) => {
    if (typeof batch === "string") return handle(batch);
    if (!(batch instanceof ArrayBuffer)) { call("Report", "error", "delivery is a " + typeof batch); return; }
    channel.port2.postMessage(batch);
  };
})();
)JS";

// The routes a delivery can take to the page: script calls, or this build's page extension.
inline const std::vector<std::string>& deliveryRoutes() {
  static const std::vector<std::string> routes = {"script", "extension"};
  return routes;
}

// The folder of the page extension a route needs ("" for script calls).
inline std::string extensionDirFor(const std::string& route) {
  return route == "extension" ? QUILLET_PAGE_EXTENSION_DIR : "";
}

// What the page reported through the bound method Report(kind, value), by kind, in order.
class Reports {
 public:
  void add(const std::string& kind, const std::string& value) {
    {
      std::lock_guard lock(mu_);
      byKind_[kind].push_back(value);
    }
    cv_.notify_all();
  }

  std::optional<std::string> next(const std::string& kind, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, timeout, [&] { return !byKind_[kind].empty(); })) return std::nullopt;
    std::string value = byKind_[kind].front();
    byKind_[kind].pop_front();
    return value;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::deque<std::string>> byKind_;
};

// A menu model's item labels in order, "---" where a section starts.
inline std::vector<std::string> menuLabels(GMenuModel* model) {
  std::vector<std::string> out;
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* label = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
      out.emplace_back(label);
      g_free(label);
    }
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      if (!out.empty() || i > 0) out.emplace_back("---");
      for (auto& l : menuLabels(section)) out.push_back(l);
      g_object_unref(section);
    }
  }
  return out;
}

// Ends the process when the test has not finished in time: a window loop that waits on a
// full outbox would otherwise hang the run instead of failing it.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([limit](std::stop_token stop) {
          std::mutex mu;
          std::condition_variable_any cv;
          std::unique_lock lock(mu);
          if (!cv.wait_for(lock, stop, limit, [] { return false; }) && !stop.stop_requested()) {
            std::fprintf(stderr, "watchdog: the window did not finish within %llds\n",
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}

 private:
  std::jthread thread_;
};

}  // namespace quillet::gtk::testing
