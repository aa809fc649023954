import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The widget, the bridge and the bindings are replaced by recorders so the
// test sees the order in which the tab talks to the backend.
const log: string[] = [];
const handlers = new Map<string, (...args: any[]) => unknown>();
let createResult: Promise<void> = Promise.resolve();

class FakeTerminal {
  static last: FakeTerminal;
  rows = 24;
  cols = 80;
  options: Record<string, unknown>;
  written: string[] = [];
  pendingCallbacks: (() => void)[] = [];
  constructor(options: Record<string, unknown>) {
    this.options = { ...options };
    FakeTerminal.last = this;
  }
  loadAddon() {}
  open() {}
  keyHandler: (e: KeyboardEvent) => boolean = () => true;
  attachCustomKeyEventHandler(handler: (e: KeyboardEvent) => boolean) {
    this.keyHandler = handler;
  }
  onData() {
    return { dispose() {} };
  }
  modes = { mouseTrackingMode: "none" };
  selection = "";
  pasted: string[] = [];
  selectionListener: (() => void) | null = null;
  onSelectionChange(cb: () => void) {
    this.selectionListener = cb;
    return { dispose: () => (this.selectionListener = null) };
  }
  hasSelection() {
    return this.selection !== "";
  }
  getSelection() {
    return this.selection;
  }
  paste(text: string) {
    this.pasted.push(text);
  }
  focus() {
    log.push("focus");
  }
  write(data: string, cb: () => void) {
    this.written.push(data);
    this.pendingCallbacks.push(cb);
  }
  dispose() {
    log.push("dispose");
  }
}

// The widget's code fails to load while `widgetCodeFails` is set.
let widgetCodeFails = false;
vi.mock("@xterm/xterm", () => ({
  get Terminal() {
    if (widgetCodeFails) throw new Error("chunk missing");
    return FakeTerminal;
  },
}));
vi.mock("@xterm/addon-fit", () => ({ FitAddon: class { fit() {} } }));
vi.mock("@xterm/addon-web-links", () => ({ WebLinksAddon: class {} }));

class FakeSearch {
  static last: FakeSearch;
  calls: string[] = [];
  listener: ((e: { resultIndex: number; resultCount: number }) => void) | null = null;
  constructor() {
    FakeSearch.last = this;
  }
  findNext(q: string, o: { caseSensitive: boolean; incremental: boolean }) {
    this.calls.push(`next ${q} case=${o.caseSensitive} incremental=${o.incremental}`);
    return true;
  }
  findPrevious(q: string, o: { caseSensitive: boolean }) {
    this.calls.push(`previous ${q} case=${o.caseSensitive}`);
    return true;
  }
  clearDecorations() {
    this.calls.push("clear");
  }
  onDidChangeResults(cb: (e: { resultIndex: number; resultCount: number }) => void) {
    this.listener = cb;
    return { dispose: () => (this.listener = null) };
  }
}
vi.mock("@xterm/addon-search", () => ({ SearchAddon: FakeSearch }));
// The serialiser reports what it was asked for and gives what the fake widget was written.
const serializeCalls: unknown[] = [];
vi.mock("@xterm/addon-serialize", () => ({
  SerializeAddon: class {
    serialize(options: unknown) {
      serializeCalls.push(options);
      return `[kept] ${FakeTerminal.last.written.join("")}`;
    }
  },
}));
vi.mock("../backend/runtime", () => ({
  on: (name: string, cb: (...args: any[]) => unknown) => {
    log.push(`on ${name}`);
    handlers.set(name, cb);
    return () => {
      log.push(`off ${name}`);
      handlers.delete(name);
    };
  },
}));
vi.mock("../backend/app", () => ({
  CreateSession: (...args: unknown[]) => {
    log.push(`CreateSession ${JSON.stringify(args)}`);
    return createResult;
  },
  CreateSessionWithStartup: (...args: unknown[]) => {
    log.push(`CreateSessionWithStartup ${JSON.stringify(args)}`);
    return createResult;
  },
  ResizeSession: (...args: unknown[]) => {
    log.push(`ResizeSession ${JSON.stringify(args)}`);
    return Promise.resolve();
  },
  WriteToSession: () => Promise.resolve(),
  CloseSession: (id: string) => {
    log.push(`CloseSession ${id}`);
    return Promise.resolve();
  },
}));

const { TerminalTab } = await import("./TerminalTab");

beforeEach(() => {
  log.length = 0;
  serializeCalls.length = 0;
  handlers.clear();
  createResult = Promise.resolve();
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("TerminalTab", () => {
  it("subscribes to both events before creating the session, then sends its size", async () => {
    await act(async () => {
      render(<TerminalTab sessionId="s1" workDir="/w" />);
    });
    expect(log.slice(0, 4)).toEqual(["on pty:output:s1", "on pty:exit:s1", 'CreateSession ["s1","/w"]', 'ResizeSession ["s1",24,80]']);
  });

  it("passes the start-up command and an empty work dir through", async () => {
    await act(async () => {
      render(<TerminalTab sessionId="s2" startupCommand="claude --resume" />);
    });
    expect(log).toContain('CreateSessionWithStartup ["s2","","claude --resume"]');
  });

  it("writes the pieces of one delivery in one widget write, in order with the exit line", async () => {
    await act(async () => {
      render(<TerminalTab sessionId="s3" />);
    });
    const output = handlers.get("pty:output:s3")!;
    // Each piece is acknowledged once the widget has parsed the write holding it.
    const first = output("hel") as Promise<void>;
    const second = output("lo") as Promise<void>;
    const exited = handlers.get("pty:exit:s3")!() as Promise<void>;
    let settled = 0;
    for (const p of [first, second, exited]) void p.then(() => settled++);
    await Promise.resolve();
    expect(FakeTerminal.last.written).toEqual(["hello\r\n\x1b[90m[process exited]\x1b[0m\r\n"]);
    await Promise.resolve();
    expect(settled).toBe(0);
    FakeTerminal.last.pendingCallbacks.forEach((cb) => cb());
    await Promise.all([first, second, exited]);
    expect(settled).toBe(3);
  });

  it("a restored tab shows its kept lines and the dim restored line before the new shell in its folder", async () => {
    const savedAt = new Date(2026, 11, 18, 9, 5).getTime();
    await act(async () => {
      render(
        <TerminalTab
          sessionId="s9"
          workDir="/home/u/quillet/site"
          restored={{ screen: "\x1b[31mred\x1b[0m line\r\n$ ", savedAt, folder: "/home/u/quillet/site", aiTool: "", chatSessionId: "" }}
        />,
      );
    });
    // The new shell starts only once the kept lines and the restored line are on the screen.
    expect(log.some((l) => l.startsWith("CreateSession"))).toBe(false);
    for (let i = 0; i < 2; i++) {
      await act(async () => {
        FakeTerminal.last.pendingCallbacks.splice(0).forEach((cb) => cb());
      });
    }
    expect(log).toContain('CreateSession ["s9","/home/u/quillet/site"]');
    handlers.get("pty:output:s9")!("fresh prompt$ ");
    await Promise.resolve();
    expect(FakeTerminal.last.written.join("")).toBe(
      "\x1b[31mred\x1b[0m line\r\n$ \r\n\x1b[2mRestored — 2026-12-18 09:05\x1b[0m\r\nfresh prompt$ ",
    );
  });

  it("keeps the screen soon after output settles and at most every five seconds during a flood", async () => {
    vi.useFakeTimers();
    const kept: string[] = [];
    await act(async () => {
      render(<TerminalTab sessionId="s10" onKeep={(screen) => kept.push(screen)} />);
    });
    const output = handlers.get("pty:output:s10")!;
    output("first");
    await act(async () => {
      vi.advanceTimersByTime(399);
    });
    expect(kept).toEqual([]);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(kept).toEqual(["[kept] first"]);
    // The last 5,000 lines at most: the visible rows plus the rest from the scrollback, without
    // modes.
    expect(serializeCalls).toEqual([{ scrollback: 5000 - 24, excludeModes: true }]);
    // A flood: a piece every 100 ms for 12 s gives keeps 5 s apart, not one per piece.
    for (let i = 0; i < 120; i++) {
      output("x");
      await act(async () => {
        vi.advanceTimersByTime(100);
      });
    }
    expect(kept).toHaveLength(3);
  });

  it("offers to resume a conversation only when asked to, and hands the click up", async () => {
    const resume = vi.fn();
    let view!: ReturnType<typeof render>;
    await act(async () => {
      view = render(<TerminalTab sessionId="s11" onResume={resume} />);
    });
    await act(async () => {
      view.getByText("Resume conversation").click();
    });
    expect(resume).toHaveBeenCalledTimes(1);
    view.unmount();
    await act(async () => {
      view = render(<TerminalTab sessionId="s12" />);
    });
    expect(view.queryByText("Resume conversation")).toBeNull();
  });

  it("holds a client's start-up output behind the box and writes it in one piece", async () => {
    vi.useFakeTimers();
    let view!: ReturnType<typeof render>;
    await act(async () => {
      view = render(<TerminalTab sessionId="s4" startupCommand="claude" />);
    });
    expect(view.getByText("Starting session...")).toBeInTheDocument();
    handlers.get("pty:output:s4")!("noise ");
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    handlers.get("pty:output:s4")!("more");
    await act(async () => {
      vi.advanceTimersByTime(799);
    });
    expect(FakeTerminal.last.written).toEqual([]);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(FakeTerminal.last.written).toEqual(["noise more"]);
    expect(view.queryByText("Starting session...")).toBeNull();
  });

  it("on exit writes held output first, then the exit line; the tab stays", async () => {
    let view!: ReturnType<typeof render>;
    await act(async () => {
      view = render(<TerminalTab sessionId="s5" startupCommand="claude" />);
    });
    handlers.get("pty:output:s5")!("partial");
    await act(async () => {
      handlers.get("pty:exit:s5")!();
    });
    expect(FakeTerminal.last.written).toEqual(["partial\r\n\x1b[90m[process exited]\x1b[0m\r\n"]);
    expect(view.getByTestId("terminal-tab")).toBeInTheDocument();
  });

  it("shows why when the session cannot be created", async () => {
    createResult = Promise.reject(new Error("failed to start pty: no such file"));
    await act(async () => {
      render(<TerminalTab sessionId="s6" />);
    });
    expect(FakeTerminal.last.written.join("")).toContain("failed to start pty: no such file");
    expect(log.some((l) => l.startsWith("ResizeSession"))).toBe(false);
  });

  it("on unmount drops its listeners, closes the session and settles pending writes", async () => {
    let view!: ReturnType<typeof render>;
    await act(async () => {
      view = render(<TerminalTab sessionId="s7" />);
    });
    const pending = handlers.get("pty:exit:s7")!() as Promise<void>;
    log.length = 0;
    view.unmount();
    await pending; // would hang forever if a disposed widget's write were never settled
    expect(log).toEqual(["off pty:output:s7", "off pty:exit:s7", "CloseSession s7", "dispose"]);
  });

  it("replaces the palette when the theme changes", async () => {
    let view!: ReturnType<typeof render>;
    await act(async () => {
      view = render(<TerminalTab sessionId="s8" isDark />);
    });
    expect((FakeTerminal.last.options.theme as { background: string }).background).toBe("#131316");
    await act(async () => {
      view.rerender(<TerminalTab sessionId="s8" isDark={false} />);
    });
    expect((FakeTerminal.last.options.theme as { background: string }).background).toBe("#FFFFFF");
  });
});

describe("TerminalTab find bar", () => {
  const key = (init: Partial<KeyboardEvent>) =>
    ({ type: "keydown", key: "f", ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, preventDefault() {}, ...init }) as KeyboardEvent;

  it("Ctrl+Shift+F opens it without reaching the shell; Enter, Shift+Enter, case and Escape work", async () => {
    const { fireEvent, screen } = await import("@testing-library/react");
    await act(async () => {
      render(<TerminalTab sessionId="s-find" />);
    });
    const term = FakeTerminal.last;
    expect(term.keyHandler(key({ key: "f" }))).toBe(true); // a plain f is typed
    expect(term.keyHandler(key({ ctrlKey: true }))).toBe(true); // Ctrl+F moves the shell's cursor
    expect(screen.queryByRole("textbox", { name: "Find text" })).toBeNull();
    let passed = true;
    await act(async () => {
      passed = term.keyHandler(key({ key: "F", ctrlKey: true, shiftKey: true }));
    });
    expect(passed).toBe(false);
    const input = screen.getByRole("textbox", { name: "Find text" });
    expect(input).toHaveFocus();

    const search = FakeSearch.last;
    await act(async () => {
      fireEvent.change(input, { target: { value: "hello" } });
    });
    expect(search.calls.at(-1)).toBe("next hello case=false incremental=true");
    await act(async () => search.listener?.({ resultIndex: 1, resultCount: 5 }));
    expect(screen.getByTestId("terminal-find-count")).toHaveTextContent("2 of 5");

    fireEvent.keyDown(input, { key: "Enter" });
    expect(search.calls.at(-1)).toBe("next hello case=false incremental=false");
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    expect(search.calls.at(-1)).toBe("previous hello case=false");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Match case" }));
    });
    expect(search.calls.at(-1)).toBe("next hello case=true incremental=true");
    await act(async () => search.listener?.({ resultIndex: -1, resultCount: 0 }));
    expect(screen.getByTestId("terminal-find-count")).toHaveTextContent("No matches");

    log.length = 0;
    await act(async () => {
      fireEvent.keyDown(input, { key: "Escape" });
    });
    expect(screen.queryByTestId("terminal-find")).toBeNull();
    expect(search.calls.at(-1)).toBe("clear");
    expect(log).toContain("focus");
  });
});

describe("TerminalTab mouse", () => {
  const widgetArea = (id: string) => document.querySelector(`[data-session-id="${id}"]`)!.firstElementChild as HTMLElement;

  it("a middle click pastes the text last selected in any terminal, unless the program reads the mouse", async () => {
    const { fireEvent } = await import("@testing-library/react");
    await act(async () => {
      render(<TerminalTab sessionId="m-a" />);
    });
    const a = FakeTerminal.last;
    await act(async () => {
      render(<TerminalTab sessionId="m-b" />);
    });
    const b = FakeTerminal.last;
    a.selection = "echo picked";
    a.selectionListener!();
    // A cleared selection keeps what was picked, as the desktop's primary selection does.
    a.selection = "";
    a.selectionListener!();

    const turn = () => act(() => new Promise((r) => setTimeout(r, 5)));
    fireEvent.mouseUp(widgetArea("m-b"), { button: 1 });
    await turn();
    expect(b.pasted).toEqual(["echo picked"]);
    fireEvent.mouseUp(widgetArea("m-b"), { button: 0 });
    await turn();
    expect(b.pasted).toEqual(["echo picked"]);

    // The web view pasted the desktop's own primary selection itself: nothing is added.
    fireEvent.mouseUp(widgetArea("m-b"), { button: 1 });
    fireEvent.paste(widgetArea("m-b"));
    await turn();
    expect(b.pasted).toEqual(["echo picked"]);

    b.modes.mouseTrackingMode = "vt200";
    fireEvent.mouseUp(widgetArea("m-b"), { button: 1 });
    await turn();
    expect(b.pasted).toEqual(["echo picked"]);
    fireEvent.mouseUp(widgetArea("m-b"), { button: 1, shiftKey: true });
    await turn();
    expect(b.pasted).toEqual(["echo picked", "echo picked"]);
  });

  it("a right click offers Copy, only with a selection, and Paste", async () => {
    const { fireEvent, screen } = await import("@testing-library/react");
    await act(async () => {
      render(<TerminalTab sessionId="m-c" />);
    });
    const term = FakeTerminal.last;
    await act(async () => {
      fireEvent.contextMenu(widgetArea("m-c"), { clientX: 40, clientY: 50 });
    });
    expect(screen.getByRole("menuitem", { name: /Copy/ })).toHaveAttribute("data-disabled");
    expect(screen.getByRole("menuitem", { name: /Paste/ })).toHaveTextContent("Paste" + "Ctrl+Shift+V");
    await act(async () => {
      fireEvent.keyDown(screen.getByTestId("terminal-menu"), { key: "Escape" });
    });
    expect(screen.queryByTestId("terminal-menu")).toBeNull();

    term.selection = "some words";
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    await act(async () => {
      fireEvent.contextMenu(widgetArea("m-c"), { clientX: 40, clientY: 50 });
    });
    const copy = screen.getByRole("menuitem", { name: /Copy/ });
    expect(copy).not.toHaveAttribute("data-disabled");
    await act(async () => {
      fireEvent.click(copy);
    });
    expect(writeText).toHaveBeenCalledWith("some words");
  });
});

describe("TerminalTab without its widget", () => {
  it("a tab whose widget cannot load says so, starts no session and stays in place", async () => {
    // A fresh loader: the one imported above keeps the widget it loaded for the earlier tests.
    vi.resetModules();
    widgetCodeFails = true;
    try {
      const { TerminalTab: FreshTab } = await import("./TerminalTab");
      let view!: ReturnType<typeof render>;
      await act(async () => {
        view = render(<FreshTab sessionId="f1" startupCommand="claude" onResume={() => {}} />);
      });
      expect(await view.findByRole("alert")).toHaveTextContent(
        "The terminal could not load: chunk missing. Restart quillet to try again.",
      );
      expect(log.some((l) => l.startsWith("CreateSession"))).toBe(false);
      expect(view.getByTestId("terminal-tab")).toBeInTheDocument();
      expect(view.queryByText("Starting session...")).toBeNull();
      expect(view.queryByText("Resume conversation")).toBeNull();
    } finally {
      widgetCodeFails = false;
    }
  });
});
