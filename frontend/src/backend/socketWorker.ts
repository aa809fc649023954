/// <reference lib="webworker" />
// The browser shell's WebSocket, held on a thread of its own.
//
// A page's socket receives on the page's main thread, in small pieces between
// other tasks: while the terminal widget parses a large write, the next frames
// wait in the browser instead of arriving. Here they keep arriving while the
// main thread draws, and each whole frame is handed over as one message.
//
// From the page: first `{ url }`, then text frames to send (strings).
// To the page: `{ kind: "open" }`, `{ kind: "frame", data }`, `{ kind: "lost" }`.

const scope = self as unknown as DedicatedWorkerGlobalScope;
let socket: WebSocket | null = null;

scope.onmessage = (ev: MessageEvent) => {
  const message = ev.data;
  if (typeof message === "string") {
    if (socket?.readyState === WebSocket.OPEN) socket.send(message);
    return;
  }
  if (socket || typeof message?.url !== "string") return;
  socket = new WebSocket(message.url);
  socket.binaryType = "arraybuffer";
  socket.onopen = () => scope.postMessage({ kind: "open" });
  socket.onmessage = (frame: MessageEvent) => {
    const data = frame.data;
    if (data instanceof ArrayBuffer) scope.postMessage({ kind: "frame", data }, [data]);
    else scope.postMessage({ kind: "frame", data });
  };
  const lost = () => scope.postMessage({ kind: "lost" });
  socket.onclose = lost;
  socket.onerror = lost;
};
