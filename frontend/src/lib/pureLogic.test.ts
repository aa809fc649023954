import { describe, expect, it } from "vitest";
import { clampFontSize, zoomedFontSize } from "./fontZoom";
import { isAppShortcut, tabShortcut, zoomShortcut, type KeyLike } from "./shortcuts";
import { calloutFor, cutoutFor } from "./tourLayout";
import { nextView } from "./views";

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({ key: k, metaKey: false, ctrlKey: false, shiftKey: false, ...mods });

describe("tabShortcut", () => {
  it.each([
    [key("t", { metaKey: true }), "new-tab"],
    [key("T", { ctrlKey: true }), "new-tab"],
    [key("w", { ctrlKey: true }), "close-tab"],
    [key("[", { metaKey: true, shiftKey: true }), "previous-tab"],
    [key("{", { ctrlKey: true, shiftKey: true }), "previous-tab"],
    [key("]", { metaKey: true, shiftKey: true }), "next-tab"],
    [key("}", { ctrlKey: true, shiftKey: true }), "next-tab"],
    [key("t"), null],
    [key("[", { metaKey: true }), null],
    [key("t", { ctrlKey: true, altKey: true }), null],
    [key("x", { ctrlKey: true }), null],
  ])("%j → %s", (e, expected) => {
    expect(tabShortcut(e)).toBe(expected);
  });
});

describe("isAppShortcut", () => {
  it.each([
    [key("b", { ctrlKey: true }), true],
    [key("B", { metaKey: true }), true],
    [key("=", { ctrlKey: true }), true],
    [key("]", { ctrlKey: true, shiftKey: true }), true],
    [key("c", { ctrlKey: true }), false],
    [key("d", { ctrlKey: true }), false],
    [key("b"), false],
  ])("%j → %s", (e, expected) => {
    expect(isAppShortcut(e)).toBe(expected);
  });
});

describe("zoom", () => {
  it.each([
    [key("=", { metaKey: true }), "zoom-in"],
    [key("+", { ctrlKey: true, shiftKey: true }), "zoom-in"],
    [key("-", { ctrlKey: true }), "zoom-out"],
    [key("0", { metaKey: true }), "zoom-reset"],
    [key("="), null],
  ])("%j → %s", (e, expected) => {
    expect(zoomShortcut(e)).toBe(expected);
  });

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
