// The page the delivery benchmark loads in both shells: the protocol's page side (message
// handler or WebSocket, whichever the shell offers; text or binary deliveries) and one handler
// that takes output the way a terminal would, counting its bytes, then reports through a call.
#pragma once

#include <array>

#include "assets/EmbeddedTree.h"

namespace quillet::bench {

// The body holds nothing but the script tag, so everything the page does comes from kBenchJs,
// fetched as a separate file under the path /bench.js.
inline constexpr const char* kBenchIndexHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bench</title></head>
<body><script src="/bench.js"></script></body></html>
)HTML";

// A binary delivery is read from its end: payloads first, then the JSON list, then the list's
// length as four little-endian bytes. Two 8192-byte pieces with a 60-byte list make 16448 bytes,
// so the list starts at 16384 and the payloads at 0 and 8192. "total" must come before its pieces,
// since it resets the counts and "Done" needs an exact match. "Done" leaves before the ack of its
// own delivery, which `received` already counts. "Ready" is called while a WebSocket is still
// connecting, hence the queue.
inline constexpr const char* kBenchJs = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillet;
  let send;
  let received = 0, nextId = 1, total = -1, count = 0, bytes = 0;
  const handlers = new Map();
  const readBinary = (buffer) => {
    const size = buffer.byteLength;
    const listSize = new DataView(buffer).getUint32(size - 4, true);
    const listStart = size - 4 - listSize;
    const messages = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, listStart, listSize)));
    let offset = 0;
    for (const m of messages) {
      if (typeof m.bytes !== "number") continue;
      m.args = [new Uint8Array(buffer, offset, m.bytes)];
      offset += m.bytes;
    }
    return messages;
  };
  const deliver = (batch) => {
    const n = ++received;
    for (const m of typeof batch === "string" ? JSON.parse(batch) : readBinary(batch)) {
      if (m.type === "event" && handlers.has(m.name)) handlers.get(m.name)(...m.args);
    }
    send([{ type: "ack", delivery: n }]);
  };
  if (handler) {
    send = (m) => handler.postMessage(JSON.stringify(m));
  } else {
    const token = new URLSearchParams(location.search).get("token");
    const ws = new WebSocket("ws://" + location.host + "/bridge?token=" + token);
    ws.binaryType = "arraybuffer";
    let queue = [];
    send = (m) => { if (ws.readyState === 1) ws.send(JSON.stringify(m)); else queue.push(...m); };
    ws.onopen = () => { if (queue.length) ws.send(JSON.stringify(queue)); queue = []; };
    ws.onmessage = (e) => deliver(e.data);
  }
  window.__quilletDeliver = deliver;
  const call = (method, ...args) => send([{ type: "call", id: nextId++, method, args }]);
  handlers.set("total", (n) => { total = n; count = 0; bytes = 0; });
  // Pieces next to each other arrive joined: count bytes (the pieces are ASCII).
  handlers.set("piece", (s) => {
    count++;
    bytes += s.length;
    if (bytes === total) call("Done", count, bytes, received);
  });
  call("Ready");
})();
)JS";

// Names carry no leading slash, though the page asks for /bench.js. The count is part of the type:
// a third file without raising it does not compile.
inline const std::array<assets::EmbeddedFile, 2> kBenchPage = {{
    {"bench.js", kBenchJs, false},
    {"index.html", kBenchIndexHtml, false},
}};

}  // namespace quillet::bench
