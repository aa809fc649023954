// The page's one door to the backend.
//
// Calls go out as `{"type":"call"}` messages and come back as `result` or
// `error` messages; events arrive as `event` messages. Both shells speak the
// same wire format (one JSON array of messages per delivery) and differ only
// in how bytes travel:
//   - the desktop window posts through a WebKit script message handler and
//     delivers by calling `window.__quilletDeliver(batch)`, with a binary
//     delivery (an ArrayBuffer, from the window's page extension) or, without
//     the extension, the JSON text;
//   - the browser shell uses one WebSocket on `/bridge`, and its deliveries
//     are binary (see readBinaryDelivery): terminal output travels as raw
//     bytes instead of inside a JSON string.
//
// Flow control: deliveries are counted from 1 in the order received and each
// is acknowledged only after every handler it triggered has finished, including
// promises the handlers return (a terminal tab returns one only while its widget
// is behind, settled in the widget's write callback). Handlers of a later delivery do not wait for an earlier
// delivery's promises: they are still called in arrival order, and the widget
// queues writes in call order, while waiting would cost one timer turn per
// delivery and cap a terminal flood far below what the widget can draw. Acks go
// out in order, one ack covering every delivery finished so far. The backend
// stalls a flooding child once too much is unacknowledged, so a lost ack would
// freeze a terminal: acks are sent even when a handler throws or a delivery is
// malformed.

export type EventHandler = (...args: any[]) => unknown;

export interface CallMessage {
  type: "call";
  id: number;
  method: string;
  args: unknown[];
}

export interface AckMessage {
  type: "ack";
  delivery: number;
}

export type OutgoingMessage = CallMessage | AckMessage;

interface PendingCall {
  resolve: (value: any) => void;
  reject: (error: Error) => void;
}

/** Sends one batch of messages to the backend; the batch is one frame/post. */
export type SendBatch = (messages: OutgoingMessage[]) => void;

export class Bridge {
  private nextId = 1;
  private readonly pending = new Map<number, PendingCall>();
  private readonly handlers = new Map<string, Set<EventHandler>>();
  private received = 0;
  private acked = 0;
  // Deliveries whose handlers have finished but that wait for an earlier one.
  private readonly finished = new Set<number>();
  private readonly settleWaiters = new Map<number, () => void>();
  private closedReason: string | null = null;

  constructor(private readonly send: SendBatch) {}

  call(method: string, ...args: unknown[]): Promise<any> {
    if (this.closedReason !== null) {
      return Promise.reject(new Error(this.closedReason));
    }
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        this.send([{ type: "call", id, method, args }]);
      } catch (err) {
        this.pending.delete(id);
        reject(err instanceof Error ? err : new Error(String(err)));
      }
    });
  }

  /** Subscribes to an event; returns a function that cancels this subscription. */
  on(event: string, handler: EventHandler): () => void {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // Wrap so the same function subscribed twice gets two cancellable entries.
    const entry: EventHandler = (...args) => handler(...args);
    set.add(entry);
    return () => {
      const current = this.handlers.get(event);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) this.handlers.delete(event);
    };
  }

  /**
   * Accepts one delivery (a JSON array of messages, its text, or a binary delivery). Handlers run
   * at once, in the order deliveries arrive, so events are never reordered; a
   * delivery is acknowledged once its own handlers' promises have settled and
   * every earlier delivery has been acknowledged. The returned promise settles
   * with that acknowledgement.
   */
  deliver(batch: unknown): Promise<void> {
    const delivery = ++this.received;
    const acked = new Promise<void>((resolve) => this.settleWaiters.set(delivery, resolve));
    const waits: Promise<unknown>[] = [];
    try {
      const messages =
        typeof batch === "string" ? JSON.parse(batch) : isArrayBuffer(batch) ? readBinaryDelivery(batch) : batch;
      if (!Array.isArray(messages)) throw new Error("delivery is not a list of messages");
      for (const message of messages) this.dispatch(message, waits);
    } catch (err) {
      console.error("quillet bridge: bad delivery", err);
    }
    if (waits.length === 0) this.finish(delivery);
    else void Promise.allSettled(waits).then(() => this.finish(delivery));
    return acked;
  }

  /** Rejects every outstanding call and refuses new ones. */
  close(reason: string): void {
    this.closedReason = reason;
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) call.reject(new Error(reason));
  }

  /** Marks one delivery handled and acknowledges the longest finished run, in order. */
  private finish(delivery: number): void {
    this.finished.add(delivery);
    let top = this.acked;
    while (this.finished.has(top + 1)) {
      top += 1;
      this.finished.delete(top);
    }
    if (top === this.acked) return;
    const from = this.acked + 1;
    this.acked = top;
    // One ack covers every delivery up to `top`.
    try {
      this.send([{ type: "ack", delivery: top }]);
    } catch (err) {
      console.error("quillet bridge: ack failed", err);
    }
    for (let k = from; k <= top; k++) {
      this.settleWaiters.get(k)?.();
      this.settleWaiters.delete(k);
    }
  }

  private dispatch(message: any, waits: Promise<unknown>[]): void {
    if (message === null || typeof message !== "object") return;
    switch (message.type) {
      case "result": {
        const call = this.take(message.id);
        call?.resolve(message.result);
        return;
      }
      case "error": {
        const call = this.take(message.id);
        call?.reject(new Error(typeof message.error === "string" ? message.error : String(message.error)));
        return;
      }
      case "event": {
        const set = this.handlers.get(message.name);
        if (!set) return;
        const args = Array.isArray(message.args) ? message.args : [];
        // Copy: a handler may cancel itself or others while running.
        for (const handler of [...set]) {
          try {
            const out = handler(...args);
            if (out && typeof (out as PromiseLike<unknown>).then === "function") {
              waits.push(Promise.resolve(out).catch((err) => console.error(`quillet bridge: handler of ${message.name} failed`, err)));
            }
          } catch (err) {
            console.error(`quillet bridge: handler of ${message.name} failed`, err);
          }
        }
        return;
      }
      default:
        return;
    }
  }

  private take(id: unknown): PendingCall | undefined {
    if (typeof id !== "number") return undefined;
    const call = this.pending.get(id);
    this.pending.delete(id);
    return call;
  }
}

// ---------------------------------------------------------------------------
// Binary deliveries

const utf8 = new TextDecoder();

/** An ArrayBuffer, whichever realm made it (a copy through a message channel may come from another). */
export function isArrayBuffer(value: unknown): value is ArrayBuffer {
  return value instanceof ArrayBuffer || Object.prototype.toString.call(value) === "[object ArrayBuffer]";
}

/**
 * The messages of a binary delivery: the UTF-8 bytes of its streams' pieces,
 * then a JSON array of messages, then that array's length in bytes (4 bytes,
 * little-endian). An event written `{"type":"event","name":...,"bytes":n}`
 * takes the next n bytes of the front part, as a Uint8Array, as its one
 * argument: terminal output goes to the widget without becoming a string.
 */
export function readBinaryDelivery(buffer: ArrayBuffer): unknown[] {
  const size = buffer.byteLength;
  if (size < 4) throw new Error("binary delivery without its length");
  const listSize = new DataView(buffer).getUint32(size - 4, true);
  const listStart = size - 4 - listSize;
  if (listStart < 0) throw new Error("binary delivery shorter than its list");
  const messages = JSON.parse(utf8.decode(new Uint8Array(buffer, listStart, listSize)));
  if (!Array.isArray(messages)) throw new Error("delivery is not a list of messages");
  let offset = 0;
  for (const message of messages) {
    const n = message?.bytes;
    if (typeof n !== "number") continue;
    if (!Number.isInteger(n) || n < 0 || offset + n > listStart) throw new Error("a stream's bytes run past the front part");
    message.args = [new Uint8Array(buffer, offset, n)];
    offset += n;
  }
  return messages;
}

// ---------------------------------------------------------------------------
// Transports

interface ScriptMessageHandler {
  postMessage(text: string): void;
}

export interface RuntimeWindow {
  webkit?: { messageHandlers?: { quillet?: ScriptMessageHandler } };
  /** The desktop window's page extension, where installed: posts to the window directly. */
  __quilletPost?: (text: string) => void;
  __quilletDeliver?: (batch: string | ArrayBuffer) => Promise<void>;
  location: { host: string; search: string };
  WebSocket?: typeof WebSocket;
  Worker?: typeof Worker;
  document?: Document;
}

/**
 * Desktop window: posts through the page extension's `__quilletPost` where the window has one
 * (a message straight to the window, which then needs no script engine of its own), else
 * through the script message handler; receives via a global.
 *
 * The window's page extension calls in from outside the page's own tasks, where the promise
 * callbacks a delivery sets off (a call's result reaching its caller) would wait for whatever
 * task the page runs next. Its deliveries (binary) are therefore handled in a task of their
 * own, in arrival order, through a message channel.
 */
export function connectDesktop(win: RuntimeWindow, handler: ScriptMessageHandler): Bridge {
  const extensionPost = win.__quilletPost;
  const post = typeof extensionPost === "function" ? extensionPost : (text: string) => handler.postMessage(text);
  const bridge = new Bridge((messages) => post(JSON.stringify(messages)));
  // Only a wake-up goes through the channel. The buffer waits here: the extension's buffers
  // cannot be transferred, and posting one would copy it twice.
  const channel = new MessageChannel();
  const waiting: { batch: ArrayBuffer; settle: () => void }[] = [];
  channel.port1.onmessage = () => {
    const next = waiting.shift();
    if (next) void bridge.deliver(next.batch).then(next.settle);
  };
  win.__quilletDeliver = (batch: string | ArrayBuffer) => {
    if (!isArrayBuffer(batch)) return bridge.deliver(batch);
    return new Promise<void>((settle) => {
      waiting.push({ batch, settle });
      channel.port2.postMessage(null);
    });
  };
  return bridge;
}

export const CONNECTION_LOST_TEXT = "The connection to quillet was lost. Restart quillet-web and reload this page.";

/** What the browser transport needs of a socket: a WebSocket, or one held by a worker. */
export interface SocketLike {
  readonly readyState: number;
  send(text: string): void;
  addEventListener(type: "open" | "message" | "close" | "error", listener: (ev: any) => void): void;
}

const SOCKET_OPEN = 1;
const SOCKET_CLOSED = 3;

/**
 * A WebSocket on a worker thread (see socketWorker.ts): frames keep arriving
 * while the main thread is busy drawing a terminal flood.
 */
export class WorkerSocket implements SocketLike {
  readyState = 0;
  private readonly listeners = new Map<string, ((ev: any) => void)[]>();

  constructor(private readonly worker: Worker, url: string) {
    worker.onmessage = (ev: MessageEvent) => {
      const message = ev.data;
      switch (message?.kind) {
        case "open":
          this.readyState = SOCKET_OPEN;
          this.fire("open", {});
          return;
        case "frame":
          this.fire("message", { data: message.data });
          return;
        case "lost":
          this.readyState = SOCKET_CLOSED;
          this.fire("close", {});
          return;
      }
    };
    worker.onerror = () => {
      this.readyState = SOCKET_CLOSED;
      this.fire("error", {});
    };
    worker.postMessage({ url });
  }

  send(text: string): void {
    this.worker.postMessage(text);
  }

  addEventListener(type: string, listener: (ev: any) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }

  private fire(type: string, ev: unknown): void {
    for (const listener of this.listeners.get(type) ?? []) listener(ev);
  }
}

/** The bridge's address on the browser shell's server, with the page's token. */
export function bridgeUrl(win: RuntimeWindow): string {
  const token = new URLSearchParams(win.location.search).get("token") ?? "";
  return `ws://${win.location.host}/bridge?token=${encodeURIComponent(token)}`;
}

/** Browser shell: one WebSocket; calls made before it opens wait in a queue. */
export function connectBrowser(win: RuntimeWindow, onLost: (text: string) => void = () => {}, socket?: SocketLike): Bridge {
  if (!socket) {
    const Socket = win.WebSocket ?? WebSocket;
    const direct = new Socket(bridgeUrl(win));
    direct.binaryType = "arraybuffer";
    socket = direct;
  }
  const open = socket;
  let queue: OutgoingMessage[] | null = [];
  let lost = false;

  const bridge = new Bridge((messages) => {
    if (queue) {
      queue.push(...messages);
      return;
    }
    if (open.readyState === SOCKET_OPEN) open.send(JSON.stringify(messages));
  });

  open.addEventListener("open", () => {
    const waiting = queue ?? [];
    queue = null;
    if (waiting.length > 0) open.send(JSON.stringify(waiting));
  });
  open.addEventListener("message", (ev: MessageEvent) => {
    const data = ev.data;
    void bridge.deliver(typeof data === "string" || isArrayBuffer(data) ? data : "");
  });
  const drop = () => {
    if (lost) return;
    lost = true;
    queue = null;
    bridge.close("connection to quillet lost");
    onLost(CONNECTION_LOST_TEXT);
  };
  open.addEventListener("close", drop);
  open.addEventListener("error", drop);
  return bridge;
}

/** Puts a fixed notice at the top of the page; the app may be unusable below it. */
export function showConnectionLost(doc: Document, text: string): void {
  showPageAlert(doc, "quillet-connection-lost", text);
}

/** A fixed notice at the top of the page, shown once per `id`, for what leaves the page unusable. */
export function showPageAlert(doc: Document, id: string, text: string): void {
  if (doc.getElementById(id)) return;
  const note = doc.createElement("div");
  note.id = id;
  note.setAttribute("role", "alert");
  note.textContent = text;
  note.style.cssText =
    "position:fixed;top:0;left:0;right:0;z-index:2147483647;padding:10px 16px;" +
    "background:#b42318;color:#fff;font:600 14px/1.4 system-ui,sans-serif;text-align:center;";
  (doc.body ?? doc.documentElement).appendChild(note);
}

/** Picks the transport the page is running under. */
export function connect(win: RuntimeWindow): Bridge {
  const handler = win.webkit?.messageHandlers?.quillet;
  if (handler) return connectDesktop(win, handler);
  const lost = (text: string) => {
    if (win.document) showConnectionLost(win.document, text);
  };
  if (win.Worker) {
    // Written out this way so the bundler emits the worker's own chunk.
    const worker = new Worker(new URL("./socketWorker.ts", import.meta.url), { type: "module" });
    return connectBrowser(win, lost, new WorkerSocket(worker, bridgeUrl(win)));
  }
  return connectBrowser(win, lost);
}

// ---------------------------------------------------------------------------
// The page-wide bridge, connected on first use.

let shared: Bridge | undefined;

function bridge(): Bridge {
  shared ??= connect(window as unknown as RuntimeWindow);
  return shared;
}

/** Connects right away, so the desktop shell finds its delivery function before the first call. */
export function connectNow(): void {
  bridge();
}

export function call(method: string, ...args: unknown[]): Promise<any> {
  return bridge().call(method, ...args);
}

export function on(event: string, handler: EventHandler): () => void {
  return bridge().on(event, handler);
}
