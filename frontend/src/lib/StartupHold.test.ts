import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { STARTUP_QUIET_MS, StartupHold } from "./StartupHold";

describe("StartupHold", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("holds pieces while output keeps coming and writes them in one piece after a quiet spell", () => {
    const written: string[] = [];
    const released: string[] = [];
    const hold = new StartupHold(true, (t) => written.push(t), (r) => released.push(r));
    // Output from the browser shell comes as UTF-8 bytes; it is held as text.
    for (const piece of ["a", new TextEncoder().encode("\u00e9"), "c"]) {
      expect(hold.offer(piece)).toBe(true);
      vi.advanceTimersByTime(STARTUP_QUIET_MS - 1);
    }
    expect(written).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(written).toEqual(["a\u00e9c"]);
    expect(released).toEqual(["quiet"]);
    expect(hold.isHolding).toBe(false);
    expect(hold.offer("d")).toBe(false);
  });

  it("flush writes held text at once (the session ended) and never twice", () => {
    const written: string[] = [];
    const released: string[] = [];
    const hold = new StartupHold(true, (t) => written.push(t), (r) => released.push(r));
    hold.offer("partial output");
    hold.flush();
    vi.advanceTimersByTime(STARTUP_QUIET_MS * 2);
    hold.flush();
    expect(written).toEqual(["partial output"]);
    expect(released).toEqual(["flush"]);
  });

  it("without output it keeps holding until the first piece or a flush", () => {
    const released: string[] = [];
    const hold = new StartupHold(true, () => {}, (r) => released.push(r));
    vi.advanceTimersByTime(60_000);
    expect(hold.isHolding).toBe(true);
    hold.flush();
    expect(released).toEqual(["flush"]);
  });

  it("a plain shell is never held", () => {
    const release = vi.fn();
    const hold = new StartupHold(false, () => {}, release);
    expect(hold.offer("x")).toBe(false);
    hold.flush();
    expect(release).not.toHaveBeenCalled();
  });

  it("cancel drops the timer so nothing is written after the tab is gone", () => {
    const write = vi.fn();
    const hold = new StartupHold(true, write);
    hold.offer("x");
    hold.cancel();
    vi.advanceTimersByTime(STARTUP_QUIET_MS * 2);
    expect(write).not.toHaveBeenCalled();
  });
});
