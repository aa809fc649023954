import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SetupTerminal } from "./useSetupTerminal";

// The widget's code arrives when the test says so (or fails to); the widget records what it is
// given, so the test sees what reached it and in which order.
const log: string[] = [];

class FakeTerminal {
  rows = 24;
  cols = 80;
  loadAddon() {}
  open(el: HTMLElement) {
    const view = document.createElement("div");
    view.dataset.testid = "widget";
    el.append(view);
    log.push("open");
  }
  onData() {
    return { dispose() {} };
  }
  write(data: string) {
    log.push(`write ${data}`);
  }
  reset() {
    log.push("reset");
  }
  dispose() {
    log.push("dispose");
  }
}

let arrive: () => void = () => {};
let fail: (err: Error) => void = () => {};
let loads = 0;

vi.mock("../lib/terminalWidget", () => ({
  loadTerminalWidget: () => {
    loads++;
    return new Promise((resolve, reject) => {
      arrive = () => resolve({ Terminal: FakeTerminal, FitAddon: class { fit() {} }, WebLinksAddon: class {} });
      fail = reject;
    });
  },
}));
vi.mock("../backend/app", () => ({
  ResizeSetup: (rows: number, cols: number) => {
    log.push(`size ${rows}x${cols}`);
    return Promise.resolve();
  },
}));

const { useSetupTerminal } = await import("./useSetupTerminal");

let terminal: SetupTerminal;
function Screen({ lazy = false }: { lazy?: boolean }) {
  terminal = useSetupTerminal(() => {}, lazy);
  return <div ref={terminal.containerRef} data-testid="container" />;
}

async function settle() {
  await act(async () => {
    await Promise.resolve();
  });
}

describe("useSetupTerminal", () => {
  beforeEach(() => {
    log.length = 0;
    loads = 0;
  });
  afterEach(() => vi.restoreAllMocks());

  it("keeps what is written before the widget's code arrives, and writes it in order once it has", async () => {
    render(<Screen />);
    terminal.write("first\r\n");
    terminal.write("second\r\n");
    expect(log).toEqual([]);

    arrive();
    await settle();
    terminal.write("third\r\n");
    expect(log).toEqual(["open", "size 24x80", "write first\r\n", "write second\r\n", "write third\r\n"]);
  });

  it("a lazy view loads nothing until it is asked to open", async () => {
    render(<Screen lazy />);
    terminal.write("queued\r\n");
    await settle();
    expect(loads).toBe(0);

    act(() => terminal.ensureOpen());
    arrive();
    await settle();
    expect(loads).toBe(1);
    expect(log).toEqual(["open", "size 24x80", "write queued\r\n"]);
  });

  it("a screen gone before the code arrives gets no widget", async () => {
    const view = render(<Screen />);
    view.unmount();
    arrive();
    await settle();
    expect(log).toEqual([]);
  });

  it("says why the view is empty when the widget cannot load, and keeps the output for a later open", async () => {
    const view = render(<Screen />);
    terminal.write("kept\r\n");
    fail(new Error("chunk missing"));
    await settle();
    expect(view.getByTestId("container")).toHaveTextContent("The terminal view could not load: chunk missing");

    act(() => terminal.ensureOpen());
    arrive();
    await settle();
    expect(log).toEqual(["open", "size 24x80", "write kept\r\n"]);
    expect(view.getByTestId("container")).not.toHaveTextContent("could not load");
    expect(view.getByTestId("widget")).toBeInTheDocument();
  });
});
