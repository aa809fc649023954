import { describe, expect, it, vi } from "vitest";
import { Bridge, connect, connectBrowser, readBinaryDelivery, WorkerSocket, type OutgoingMessage, type RuntimeWindow } from "./runtime";

// A binary delivery as the browser shell writes it: the streams' bytes, the message list, its
// length in 4 little-endian bytes.
function binaryDelivery(front: string, messages: unknown, listOverride?: string): ArrayBuffer {
  const encoder = new TextEncoder();
  const bytes = encoder.encode(front);
  const list = encoder.encode(listOverride ?? JSON.stringify(messages));
  const out = new Uint8Array(bytes.length + list.length + 4);
  out.set(bytes, 0);
  out.set(list, bytes.length);
  new DataView(out.buffer).setUint32(bytes.length + list.length, list.length, true);
  return out.buffer;
}


// A stand-in for the browser shell's socket: records frames, lets the test
// open, push deliveries and close.
class FakeSocket {
  static OPEN = 1;
  static instances: FakeSocket[] = [];
  readyState = 0;
  sent: unknown[][] = [];
  private listeners = new Map<string, ((ev: any) => void)[]>();
  constructor(public url: string) {
    FakeSocket.instances.push(this);
  }
  addEventListener(type: string, fn: (ev: any) => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), fn]);
  }
  send(text: string) {
    this.sent.push(JSON.parse(text));
  }
  fire(type: string, ev: any = {}) {
    for (const fn of this.listeners.get(type) ?? []) fn(ev);
  }
  open() {
    this.readyState = 1;
    this.fire("open");
  }
  receive(messages: unknown[]) {
    this.fire("message", { data: JSON.stringify(messages) });
  }
  get messages() {
    return this.sent.flat() as OutgoingMessage[];
  }
}

function browserWindow(search = "?token=abc123"): RuntimeWindow {
  FakeSocket.instances = [];
  return { location: { host: "127.0.0.1:4321", search }, WebSocket: FakeSocket as any, document };
}

function recordingBridge() {
  const sent: OutgoingMessage[] = [];
  const bridge = new Bridge((messages) => sent.push(...messages));
  return { bridge, sent, acks: () => sent.filter((m) => m.type === "ack").map((m: any) => m.delivery) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

// The desktop window as the page sees it: a script message handler recording what is posted.
function desktopWindow(): { win: RuntimeWindow; posted: string[] } {
  const posted: string[] = [];
  const win: RuntimeWindow = {
    location: { host: "", search: "" },
    webkit: { messageHandlers: { quillet: { postMessage: (t: string) => posted.push(t) } } },
  };
  return { win, posted };
}

describe("runtime transport choice", () => {
  it("uses the desktop message handler when present and receives through __quilletDeliver", async () => {
    const { win, posted } = desktopWindow();
    const bridge = connect(win);
    const result = bridge.call("CreateSession", "s1", "");
    expect(JSON.parse(posted[0])).toEqual([{ type: "call", id: 1, method: "CreateSession", args: ["s1", ""] }]);
    await win.__quilletDeliver!(JSON.stringify([{ type: "result", id: 1 }]));
    await expect(result).resolves.toBeUndefined();
    expect(JSON.parse(posted[1])).toEqual([{ type: "ack", delivery: 1 }]);
  });

  it("posts through the page extension instead of the message handler where the window has one", async () => {
    const { win, posted } = desktopWindow();
    const viaExtension: string[] = [];
    win.__quilletPost = (text: string) => viaExtension.push(text);
    const bridge = connect(win);
    const result = bridge.call("GetVersion");
    await win.__quilletDeliver!(JSON.stringify([{ type: "result", id: 1, result: "1.0" }]));
    await expect(result).resolves.toBe("1.0");
    expect(viaExtension.map((t) => JSON.parse(t))).toEqual([
      [{ type: "call", id: 1, method: "GetVersion", args: [] }],
      [{ type: "ack", delivery: 1 }],
    ]);
    expect(posted).toEqual([]);
  });

  it("handles the page extension's binary deliveries in a task of the page's own, in order", async () => {
    const { win, posted } = desktopWindow();
    const bridge = connect(win);
    const seen: string[] = [];
    bridge.on("pty:output:s", (bytes: Uint8Array) => {
      seen.push(new TextDecoder().decode(bytes));
    });
    const result = bridge.call("Echo", "x");
    const first = win.__quilletDeliver!(binaryDelivery("caf\u00e9", [{ type: "event", name: "pty:output:s", bytes: 5 }]));
    const second = win.__quilletDeliver!(binaryDelivery("", [{ type: "result", id: 1, result: "x" }]));
    // Nothing runs inside the extension's call: promise callbacks there would wait for the page.
    expect(seen).toEqual([]);
    await first;
    await second;
    expect(seen).toEqual(["caf\u00e9"]);
    await expect(result).resolves.toBe("x");
    expect(posted.slice(1).map((t) => JSON.parse(t))).toEqual([
      [{ type: "ack", delivery: 1 }],
      [{ type: "ack", delivery: 2 }],
    ]);
  });

  it("opens the bridge socket with the page's token and queues calls until it opens", async () => {
    const bridge = connect(browserWindow("?token=t%2Bk&x=1"));
    const socket = FakeSocket.instances[0];
    expect(socket.url).toBe("ws://127.0.0.1:4321/bridge?token=t%2Bk");
    const a = bridge.call("GetVersion");
    const b = bridge.call("IsSetupComplete");
    expect(socket.sent).toEqual([]);
    socket.open();
    expect(socket.messages.map((m: any) => m.method)).toEqual(["GetVersion", "IsSetupComplete"]);
    socket.receive([
      { type: "result", id: 2, result: true },
      { type: "result", id: 1, result: "0.3.10" },
    ]);
    await expect(a).resolves.toBe("0.3.10");
    await expect(b).resolves.toBe(true);
  });

  it("shows a notice and rejects outstanding calls when the socket drops", async () => {
    const bridge = connect(browserWindow());
    const socket = FakeSocket.instances[0];
    socket.open();
    const pending = bridge.call("GetVersion");
    socket.fire("close");
    await expect(pending).rejects.toThrow("connection to quillet lost");
    expect(document.getElementById("quillet-connection-lost")?.textContent).toMatch(/connection to quillet was lost/i);
    await expect(bridge.call("GetVersion")).rejects.toThrow("connection to quillet lost");
    document.getElementById("quillet-connection-lost")?.remove();
  });
});

describe("WorkerSocket", () => {
  // The page's half of the socket worker, against a stand-in worker.
  function fakeWorker() {
    const posted: unknown[] = [];
    const worker = { posted, postMessage: (m: unknown) => posted.push(m), onmessage: null as any, onerror: null as any };
    return worker;
  }

  it("opens through the worker, sends only once open, and delivers the frames it passes on", async () => {
    const worker = fakeWorker();
    const lost = vi.fn();
    const bridge = connectBrowser(browserWindow(), lost, new WorkerSocket(worker as unknown as Worker, "ws://h/bridge?token=t"));
    expect(worker.posted).toEqual([{ url: "ws://h/bridge?token=t" }]);
    const version = bridge.call("GetVersion");
    expect(worker.posted).toHaveLength(1);
    worker.onmessage({ data: { kind: "open" } });
    expect(JSON.parse(worker.posted[1] as string)).toEqual([{ type: "call", id: 1, method: "GetVersion", args: [] }]);
    worker.onmessage({ data: { kind: "frame", data: binaryDelivery("", [{ type: "result", id: 1, result: "2.0" }]) } });
    await expect(version).resolves.toBe("2.0");
    await flush();
    expect(JSON.parse(worker.posted[2] as string)).toEqual([{ type: "ack", delivery: 1 }]);
    expect(lost).not.toHaveBeenCalled();
  });

  it.each([
    ["the socket closes", (w: ReturnType<typeof fakeWorker>) => w.onmessage({ data: { kind: "lost" } })],
    ["the worker fails", (w: ReturnType<typeof fakeWorker>) => w.onerror({})],
  ])("reports the connection lost when %s", async (_name, end) => {
    const worker = fakeWorker();
    const lost = vi.fn();
    const bridge = connectBrowser(browserWindow(), lost, new WorkerSocket(worker as unknown as Worker, "ws://h/b"));
    worker.onmessage({ data: { kind: "open" } });
    const pending = bridge.call("GetVersion");
    end(worker);
    await expect(pending).rejects.toThrow("connection to quillet lost");
    expect(lost).toHaveBeenCalledTimes(1);
  });
});

describe("Bridge", () => {
  it("resolves results, including an absent result, by id", async () => {
    const { bridge } = recordingBridge();
    const first = bridge.call("A");
    const second = bridge.call("B", ["x"], 3, true);
    await bridge.deliver([{ type: "result", id: 2, result: { ok: [1] } }, { type: "result", id: 1 }]);
    await expect(first).resolves.toBeUndefined();
    await expect(second).resolves.toEqual({ ok: [1] });
  });

  it("rejects with an Error whose message is exactly the backend's text", async () => {
    const { bridge } = recordingBridge();
    const p = bridge.call("CreateSession", "x", "");
    await bridge.deliver(JSON.stringify([{ type: "error", id: 1, error: "session not found: x — “quoted”" }]));
    const err = await p.catch((e) => e);
    expect(err).toBeInstanceOf(Error);
    expect(err.message).toBe("session not found: x — “quoted”");
  });

  it("calls handlers in arrival order and acknowledges in order, one ack covering a finished run", async () => {
    const { bridge, acks } = recordingBridge();
    const seen: string[] = [];
    const release: Record<string, () => void> = {};
    bridge.on("pty:output:s", (data: string) => {
      seen.push(data);
      return new Promise<void>((r) => (release[data] = r));
    });
    bridge.on("pty:exit:s", (...args: unknown[]) => {
      seen.push(`exit(${args.length})`);
    });
    const first = bridge.deliver([{ type: "event", name: "pty:output:s", args: ["a"] }]);
    bridge.deliver([
      { type: "event", name: "pty:output:s", args: ["b"] },
      { type: "event", name: "pty:exit:s", args: [] },
    ]);
    const third = bridge.deliver([{ type: "event", name: "pty:output:s", args: ["c"] }]);
    // Every handler has run, in order, while the first write is still pending.
    expect(seen).toEqual(["a", "b", "exit(0)", "c"]);
    // Later deliveries finishing first must not be acknowledged ahead of the first.
    release.b();
    release.c();
    await flush();
    expect(acks()).toEqual([]);
    release.a();
    await first;
    await third;
    expect(acks()).toEqual([3]);
    const fourth = bridge.deliver([{ type: "event", name: "pty:exit:s", args: [] }]);
    await fourth;
    expect(acks()).toEqual([3, 4]);
  });

  it("acknowledges a delivery only after an async handler settles", async () => {
    const { bridge, acks } = recordingBridge();
    let settle!: () => void;
    bridge.on("pty:output:s", () => new Promise<void>((r) => (settle = r)));
    const done = bridge.deliver([{ type: "event", name: "pty:output:s", args: ["x"] }]);
    await flush();
    expect(acks()).toEqual([]);
    settle();
    await done;
    expect(acks()).toEqual([1]);
  });

  it.each([
    ["a handler that throws", () => { throw new Error("boom"); }],
    ["a handler whose promise rejects", () => Promise.reject(new Error("boom"))],
  ])("keeps acknowledging after %s", async (_name, bad) => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, acks } = recordingBridge();
    const later = vi.fn();
    bridge.on("ev", bad);
    bridge.on("ev", later);
    await bridge.deliver([{ type: "event", name: "ev", args: [1] }]);
    await bridge.deliver([{ type: "event", name: "ev", args: [2] }]);
    expect(later.mock.calls).toEqual([[1], [2]]);
    expect(acks()).toEqual([1, 2]);
    spy.mockRestore();
  });

  it("acknowledges a malformed delivery so the backend never stalls on it", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, acks } = recordingBridge();
    await bridge.deliver("{not json");
    await bridge.deliver({ type: "event" });
    await bridge.deliver([null, 7, { type: "result", id: 99 }]);
    expect(acks()).toEqual([1, 2, 3]);
    spy.mockRestore();
  });

  it("reads a binary delivery: each stream's bytes as its event's argument, in order with the rest", async () => {
    const { bridge, acks } = recordingBridge();
    const seen: unknown[] = [];
    bridge.on("pty:output:a", (data: Uint8Array) => void seen.push(["a", new TextDecoder().decode(data)]));
    bridge.on("pty:output:b", (data: Uint8Array) => void seen.push(["b", new TextDecoder().decode(data)]));
    bridge.on("status", (...args: unknown[]) => void seen.push(["status", ...args]));
    const result = bridge.call("GetVersion");
    await bridge.deliver(
      binaryDelivery("caf\u00e9 \x1b[1m!other", [
        { type: "event", name: "pty:output:a", bytes: 11 },
        { type: "event", name: "status", args: [3] },
        { type: "event", name: "pty:output:b", bytes: 5 },
        { type: "result", id: 1, result: "1.0" },
      ]),
    );
    expect(seen).toEqual([["a", "caf\u00e9 \x1b[1m!"], ["status", 3], ["b", "other"]]);
    await expect(result).resolves.toBe("1.0");
    expect(acks()).toEqual([1]);
  });

  it.each([
    ["no room for the length", new ArrayBuffer(3)],
    ["a list longer than the delivery", new Uint32Array([100]).buffer],
    ["bytes running past the front part", binaryDelivery("ab", [{ type: "event", name: "e", bytes: 3 }])],
    ["a list that is not JSON", binaryDelivery("", null, "[{")],
    ["a negative byte count", binaryDelivery("ab", [{ type: "event", name: "e", bytes: -1 }])],
  ])("refuses a binary delivery with %s, calling nothing and still acknowledging", async (_name, buffer) => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, acks } = recordingBridge();
    const handler = vi.fn();
    bridge.on("e", handler);
    await bridge.deliver(buffer);
    expect(handler).not.toHaveBeenCalled();
    expect(acks()).toEqual([1]);
    expect(() => readBinaryDelivery(buffer)).toThrow();
    spy.mockRestore();
  });

  it("cancels one subscription with the returned function, leaving the event's other handlers", async () => {
    const { bridge } = recordingBridge();
    const a = vi.fn();
    const b = vi.fn();
    const cancelA = bridge.on("e", a);
    const cancelB = bridge.on("e", b);
    cancelA();
    await bridge.deliver([{ type: "event", name: "e", args: ["1"] }]);
    cancelB();
    cancelB(); // a second cancel is harmless
    await bridge.deliver([{ type: "event", name: "e", args: ["2"] }]);
    expect(a).not.toHaveBeenCalled();
    expect(b.mock.calls).toEqual([["1"]]);
  });
});
