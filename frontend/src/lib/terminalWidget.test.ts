import { describe, expect, it, vi } from "vitest";

// The widget's module fails to load while `unavailable` is set.
let unavailable = true;
class FakeTerminal {}
vi.mock("@xterm/xterm", () => ({
  get Terminal() {
    if (unavailable) throw new Error("chunk missing");
    return FakeTerminal;
  },
}));
vi.mock("@xterm/addon-fit", () => ({ FitAddon: class {} }));
vi.mock("@xterm/addon-web-links", () => ({ WebLinksAddon: class {} }));
vi.mock("@xterm/addon-search", () => ({ SearchAddon: class {} }));
vi.mock("@xterm/addon-serialize", () => ({ SerializeAddon: class {} }));

const { loadTerminalWidget } = await import("./terminalWidget");

describe("loadTerminalWidget", () => {
  it("a failed load is tried again next time, and a good one is kept", async () => {
    await expect(loadTerminalWidget()).rejects.toThrow("chunk missing");

    unavailable = false;
    const first = loadTerminalWidget();
    expect((await first).Terminal).toBe(FakeTerminal);
    expect(loadTerminalWidget()).toBe(first);
  });
});
