// The page's one door to the backend.
//
// Calls go out as `{"type":"call"}` messages and come back as `result` or
// `error` messages; events arrive as `event` messages. Both shells speak the
// same wire format (one JSON array of messages per delivery) and differ only
// in how bytes travel:
//   - the desktop window posts through a WebKit script message handler and
//     delivers by calling `window.__quilletDeliver(batch)`;
//   - the browser shell uses one WebSocket on `/bridge`.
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

  /** Drops every handler of one event. */
  off(event: string): void {
    this.handlers.delete(event);
  }

  /**
   * Accepts one delivery (a JSON array of messages, or its text). Handlers run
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
      const messages = typeof batch === "string" ? JSON.parse(batch) : batch;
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
// Transports

interface ScriptMessageHandler {
  postMessage(text: string): void;
}

export interface RuntimeWindow {
  webkit?: { messageHandlers?: { quillet?: ScriptMessageHandler } };
  __quilletDeliver?: (batch: string) => Promise<void>;
  location: { host: string; search: string };
  WebSocket?: typeof WebSocket;
  document?: Document;
}

/** Desktop window: posts through the script message handler, receives via a global. */
export function connectDesktop(win: RuntimeWindow, handler: ScriptMessageHandler): Bridge {
  const bridge = new Bridge((messages) => handler.postMessage(JSON.stringify(messages)));
  win.__quilletDeliver = (batch: string) => bridge.deliver(batch);
  return bridge;
}

export const CONNECTION_LOST_TEXT = "The connection to quillet was lost. Restart quillet-web and reload this page.";

/** Browser shell: one WebSocket; calls made before it opens wait in a queue. */
export function connectBrowser(win: RuntimeWindow, onLost: (text: string) => void = () => {}): Bridge {
  const token = new URLSearchParams(win.location.search).get("token") ?? "";
  const url = `ws://${win.location.host}/bridge?token=${encodeURIComponent(token)}`;
  const Socket = win.WebSocket ?? WebSocket;
  const socket = new Socket(url);
  let queue: OutgoingMessage[] | null = [];
  let lost = false;

  const bridge = new Bridge((messages) => {
    if (queue) {
      queue.push(...messages);
      return;
    }
    if (socket.readyState === Socket.OPEN) socket.send(JSON.stringify(messages));
  });

  socket.addEventListener("open", () => {
    const waiting = queue ?? [];
    queue = null;
    if (waiting.length > 0) socket.send(JSON.stringify(waiting));
  });
  socket.addEventListener("message", (ev: MessageEvent) => {
    void bridge.deliver(typeof ev.data === "string" ? ev.data : "");
  });
  const drop = () => {
    if (lost) return;
    lost = true;
    queue = null;
    bridge.close("connection to quillet lost");
    onLost(CONNECTION_LOST_TEXT);
  };
  socket.addEventListener("close", drop);
  socket.addEventListener("error", drop);
  return bridge;
}

/** Puts a fixed notice at the top of the page; the app may be unusable below it. */
export function showConnectionLost(doc: Document, text: string): void {
  if (doc.getElementById("quillet-connection-lost")) return;
  const note = doc.createElement("div");
  note.id = "quillet-connection-lost";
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
  return connectBrowser(win, (text) => {
    if (win.document) showConnectionLost(win.document, text);
  });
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

export function off(event: string): void {
  bridge().off(event);
}
