import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ITerminalAddon } from "@xterm/xterm";

// The widget's code arrives (or fails to) when the test says so. The fake widget parses only
// when told to and records what it is given; listeners it hands out count as live until disposed.
const log: string[] = [];

class FakeTerminal {
  static last: FakeTerminal;
  rows = 24;
  cols = 80;
  options: Record<string, unknown>;
  written: unknown[] = [];
  parseCallbacks: (() => void)[] = [];
  inputListeners = new Set<(data: string) => void>();
  selectionListeners = new Set<() => void>();
  modes = { mouseTrackingMode: "none" };
  constructor(options: Record<string, unknown>) {
    this.options = { ...options };
    FakeTerminal.last = this;
  }
  loadAddon() {}
  open(el: HTMLElement) {
    el.append(Object.assign(document.createElement("div"), { className: "widget" }));
    log.push("open");
  }
  onData(cb: (data: string) => void) {
    this.inputListeners.add(cb);
    return { dispose: () => this.inputListeners.delete(cb) };
  }
  onSelectionChange(cb: () => void) {
    this.selectionListeners.add(cb);
    return { dispose: () => this.selectionListeners.delete(cb) };
  }
  hasSelection() {
    return false;
  }
  write(data: unknown, done?: () => void) {
    this.written.push(data);
    if (done) this.parseCallbacks.push(done);
  }
  parseAll() {
    this.parseCallbacks.splice(0).forEach((cb) => cb());
  }
  reset() {
    log.push("reset");
  }
  focus() {
    log.push("focus");
  }
  dispose() {
    log.push("dispose");
  }
}

let arrive: () => void = () => {};
let fail: (err: Error) => void = () => {};
vi.mock("./terminalWidget", () => ({
  loadTerminalWidget: () =>
    new Promise((resolve, reject) => {
      arrive = () =>
        resolve({
          Terminal: FakeTerminal,
          FitAddon: class {
            fit() {
              log.push("fit");
            }
          },
          WebLinksAddon: class {},
          SearchAddon: class {},
          SerializeAddon: class {},
        });
      fail = reject;
    }),
}));

const { createTerminalWidget, resizeAddon } = await import("./createTerminalWidget");
const { focusAddon, requestTerminalFocus } = await import("./terminalFocus");
const { zoomAddon, DEFAULT_FONT_SIZE } = await import("./fontZoom");
const { mouseAddon } = await import("./terminalMouse");

const theme = { background: "#000000" };
const turn = () => new Promise<void>((r) => setTimeout(r, 0));
let container: HTMLElement;

beforeEach(() => {
  log.length = 0;
  container = document.createElement("div");
  document.body.append(container);
});
afterEach(() => {
  container.remove();
  vi.unstubAllGlobals();
});

describe("createTerminalWidget", () => {
  it.each([
    { join: true, writes: ["one two ", "three"] },
    { join: false, writes: ["one ", "two ", "three"] },
  ])("keeps output offered before the code arrives and writes it, in order, right after opening (join $join)", async ({ join, writes }) => {
    const widget = createTerminalWidget(container, {
      fontSize: 13,
      theme,
      joinOutput: join,
      onOpen: (term) => log.push(`onOpen ${term.rows}x${term.cols}`),
    });
    widget.offer("one ");
    widget.offer("two ");
    await turn();
    expect(log).toEqual([]);
    arrive();
    await turn();
    widget.offer("three");
    await turn();
    expect(log).toEqual(["open", "onOpen 24x80"]);
    expect(FakeTerminal.last.written).toEqual(writes);
    expect(FakeTerminal.last.options).toMatchObject({ fontSize: 13, theme, scrollback: 5000, allowProposedApi: false });
    widget.dispose();
  });

  it.each([true, false])("holds offers back while the widget is behind, and lets them go once it has parsed (join %s)", async (join) => {
    const widget = createTerminalWidget(container, { fontSize: 13, theme, backlogLimit: 8, joinOutput: join });
    arrive();
    await turn();
    const term = FakeTerminal.last;
    expect(widget.offer("12345")).toBeUndefined();
    const behind = widget.offer("6789");
    expect(behind).toBeDefined();
    let resumed = false;
    void behind!.then(() => (resumed = true));
    await turn();
    expect(resumed).toBe(false);
    term.parseAll();
    await turn();
    expect(resumed).toBe(true);
    expect(widget.offer("more")).toBeUndefined();
    widget.dispose();
  });

  it("dispose releases every listener and add-on, disposes the widget and settles outstanding writes", async () => {
    const observers: string[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {
          observers.push("observe");
        }
        disconnect() {
          observers.push("disconnect");
        }
      },
    );
    const typed: string[] = [];
    const zoomed: number[] = [];
    const menus: unknown[] = [];
    const widget = createTerminalWidget(container, {
      fontSize: DEFAULT_FONT_SIZE,
      theme,
      backlogLimit: 0,
      onInput: (data) => typed.push(data),
    });
    widget.load(focusAddon("s1"));
    arrive();
    await turn();
    const term = FakeTerminal.last;
    widget.load(resizeAddon(container, () => {}));
    widget.load(zoomAddon(container, () => zoomed.push(term.options.fontSize as number)));
    widget.load(mouseAddon(container, (request) => menus.push(request)));

    // Live: focus requests for this session, zoom keys and wheel, typing.
    requestTerminalFocus("s2");
    requestTerminalFocus("s1");
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "=", ctrlKey: true }));
    container.dispatchEvent(new WheelEvent("wheel", { deltaY: 100, ctrlKey: true }));
    container.dispatchEvent(new WheelEvent("wheel", { deltaY: 100 })); // no Ctrl: a plain scroll
    term.inputListeners.forEach((cb) => cb("ls\r"));
    container.dispatchEvent(new MouseEvent("contextmenu", { clientX: 4, clientY: 5 }));
    expect(log).toEqual(["open", "focus"]);
    expect(menus).toEqual([{ x: 4, y: 5, canCopy: false }]);
    expect(zoomed).toEqual([DEFAULT_FONT_SIZE + 1, DEFAULT_FONT_SIZE]);
    expect(typed).toEqual(["ls\r"]);
    expect(observers).toEqual(["observe"]);
    expect(term.selectionListeners.size).toBe(1);

    const unparsed = widget.write("never parsed");
    await turn();
    expect(term.written).toEqual(["never parsed"]);
    log.length = 0;
    widget.dispose();
    await unparsed; // would hang if a disposed widget's write were waited for
    expect(log).toEqual(["dispose"]);
    expect(observers).toEqual(["observe", "disconnect"]);
    expect(term.inputListeners.size).toBe(0);
    expect(term.selectionListeners.size).toBe(0);

    requestTerminalFocus("s1");
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "=", ctrlKey: true }));
    container.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, ctrlKey: true }));
    container.dispatchEvent(new MouseEvent("contextmenu", { clientX: 4, clientY: 5 }));
    expect(log).toEqual(["dispose"]);
    expect(menus).toHaveLength(1);
    expect(zoomed).toHaveLength(2);
    expect(widget.term).toBeNull();
    expect(widget.offer("late")).toBeUndefined();
    await turn();
    expect(term.written).toEqual(["never parsed"]);
  });

  it("disposed before the code arrives, makes no widget", async () => {
    const opened = vi.fn();
    const widget = createTerminalWidget(container, { fontSize: 13, theme, onOpen: opened });
    const pending = widget.write("queued");
    widget.dispose();
    await pending;
    arrive();
    await turn();
    expect(log).toEqual([]);
    expect(opened).not.toHaveBeenCalled();
  });

  it("a failed load is reported, keeps its output, and opens on retry in place of the message", async () => {
    const failures: string[] = [];
    const widget = createTerminalWidget(container, {
      fontSize: 13,
      theme,
      joinOutput: false,
      onLoadFailed: (err) => {
        failures.push((err as Error).message);
        container.textContent = "could not load";
      },
    });
    widget.offer("kept");
    fail(new Error("chunk missing"));
    await turn();
    expect(failures).toEqual(["chunk missing"]);
    expect(widget.fit()).toBe(false);

    widget.retry();
    arrive();
    await turn();
    expect(FakeTerminal.last.written).toEqual(["kept"]);
    expect(container.textContent).toBe("");
    expect(container.querySelector(".widget")).not.toBeNull();
    expect(widget.fit()).toBe(true);
    widget.dispose();
  });

  it("reset drops output still waiting for the code and clears an open screen", async () => {
    const widget = createTerminalWidget(container, { fontSize: 13, theme, joinOutput: false });
    const dropped = widget.write("old run");
    widget.reset();
    await dropped;
    arrive();
    await turn();
    widget.reset();
    expect(FakeTerminal.last.written).toEqual([]);
    expect(log).toEqual(["open", "reset"]);
    widget.dispose();
  });

  it("an add-on loaded before the widget opens is activated when it does, and only then disposed", async () => {
    const events: string[] = [];
    const addon: ITerminalAddon = {
      activate: () => events.push("activate"),
      dispose: () => events.push("dispose"),
    };
    const early = createTerminalWidget(container, { fontSize: 13, theme });
    early.load(addon);
    early.dispose(); // never opened: never activated, nothing to undo
    const widget = createTerminalWidget(container, { fontSize: 13, theme });
    widget.load(addon);
    expect(events).toEqual([]);
    arrive();
    await turn();
    expect(events).toEqual(["activate"]);
    widget.dispose();
    expect(events).toEqual(["activate", "dispose"]);
  });
});
