import { describe, expect, it } from "vitest";
import { clampFontSize, zoomedFontSize } from "./fontZoom";
import { calloutFor, cutoutFor } from "./tourLayout";
import { nextView } from "./views";

describe("zoom", () => {
  it.each([
    [14, "zoom-in", 15],
    [32, "zoom-in", 32],
    [8, "zoom-out", 8],
    [9, "zoom-out", 8],
    [27, "zoom-reset", 14],
  ] as const)("%i %s → %i", (from, action, to) => {
    expect(zoomedFontSize(from, action)).toBe(to);
  });

  it("clamps any requested size into 8..32", () => {
    expect([0, 7, 8, 20, 32, 33, 100].map(clampFontSize)).toEqual([8, 8, 8, 20, 32, 32, 32]);
  });
});

describe("tour layout", () => {
  const target = { left: 20, top: 200, width: 240, height: 32 };

  it("cuts out around the target", () => {
    expect(cutoutFor(target)).toEqual({ left: 14, top: 196, width: 252, height: 40 });
  });

  it("puts the callout to the right when it fits", () => {
    expect(calloutFor(target, 1024)).toEqual({ side: "right", left: 284, top: 192 });
  });

  it("puts the callout below when the window is too narrow, kept 16 px from the edge", () => {
    expect(calloutFor(target, 600)).toEqual({ side: "below", left: 16, top: 248 });
    expect(calloutFor({ ...target, left: 200 }, 600)).toEqual({ side: "below", left: 140, top: 248 });
  });
});

describe("nextView", () => {
  it.each([
    ["terminal", "skills", "skills"],
    ["skills", "skills", "terminal"],
    ["skills", "protections", "protections"],
    ["protections", "protections", "terminal"],
    ["protections", "terminal", "terminal"],
    ["terminal", "terminal", "terminal"],
  ] as const)("from %s choosing %s → %s", (current, chosen, expected) => {
    expect(nextView(current, chosen)).toBe(expected);
  });
});
