import { describe, expect, it } from "vitest";
import { flattenFullScreen, moveBelowContent, KEPT_LINES, MAX_SCREEN_BYTES, restoredLine, snapshotScreen } from "./screenSnapshot";

describe("snapshotScreen", () => {
  it("asks for the last 5,000 lines and takes fewer while they would pass 2 MB", () => {
    // Each line holds 1,000 bytes of a two-byte character, so 5,000 lines are ~5 MB.
    const asked: number[] = [];
    const text = snapshotScreen((scrollback) => {
      asked.push(scrollback);
      return "é".repeat(500).concat("\r\n").repeat(scrollback + 30);
    }, 30);
    expect(asked[0]).toBe(KEPT_LINES - 30);
    expect(asked).toEqual([4970, 2485, 1242]);
    expect(new TextEncoder().encode(text).length).toBeLessThanOrEqual(MAX_SCREEN_BYTES);
  });

  it("keeps nothing when not even the visible screen fits", () => {
    expect(snapshotScreen(() => "x".repeat(MAX_SCREEN_BYTES + 1), 24)).toBe("");
  });
});

describe("restoredLine", () => {
  it("is dim, on a line of its own, with the local date and time", () => {
    expect(restoredLine(new Date(2027, 0, 2, 3, 4).getTime())).toBe("\r\n\x1b[2mRestored — 2027-01-02 03:04\x1b[0m\r\n");
  });
});

describe("flattenFullScreen", () => {
  it("keeps a full-screen program's screen as lines below the rest, not as a mode switch", () => {
    expect(flattenFullScreen("$ claude\x1b[?1049h\x1b[H\x1b[1m> hi\x1b[0m\r\nHello")).toBe("$ claude\r\n\x1b[1m> hi\x1b[0m\r\nHello");
    expect(flattenFullScreen("plain\r\n")).toBe("plain\r\n");
  });
});

describe("moveBelowContent", () => {
  const buffer = (lines: string[], baseY: number, cursorY: number) => ({
    length: lines.length,
    baseY,
    cursorY,
    getLine: (y: number) => (y < lines.length ? { translateToString: () => lines[y] } : undefined),
  });

  it("goes under a full-screen program's last drawn row when the cursor sits above it", () => {
    // Scrolled by 2; the cursor in an input box on viewport row 1, a mode line on row 3.
    expect(moveBelowContent(buffer(["old", "older", "> hi", "❯ ", "────", "? for shortcuts", "", ""], 2, 1))).toBe("\x1b[4;1H");
  });

  it("stays where a shell left the cursor: on its prompt, the last line", () => {
    expect(moveBelowContent(buffer(["$ ls", "a b", "$ ", "", ""], 0, 2))).toBe("");
    expect(moveBelowContent(buffer(["", ""], 0, 0))).toBe("");
  });
});
