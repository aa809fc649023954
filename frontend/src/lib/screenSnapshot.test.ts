import { describe, expect, it } from "vitest";
import { KEPT_LINES, MAX_SCREEN_BYTES, restoredLine, snapshotScreen } from "./screenSnapshot";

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
