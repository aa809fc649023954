import { describe, expect, it } from "vitest";
import { appAction, shortcutLabel, withShortcut, type AppAction, type KeyLike, type KeyPlatform } from "./shortcuts";

type Mods = Partial<Omit<KeyLike, "key">>;
const ctrl: Mods = { ctrlKey: true };
const ctrlShift: Mods = { ctrlKey: true, shiftKey: true };
const cmd: Mods = { metaKey: true };
const cmdShift: Mods = { metaKey: true, shiftKey: true };

// key, modifiers, what Linux does, what macOS does; null = the key goes to the terminal.
const TABLE: [string, Mods, AppAction | null, AppAction | null][] = [
  // Plain Ctrl+letter is the shell's everywhere: delete word, transpose, back, forward, ...
  ["w", ctrl, null, null],
  ["t", ctrl, null, null],
  ["b", ctrl, null, null],
  ["f", ctrl, null, null],
  ["c", ctrl, null, null],
  ["v", ctrl, null, null],
  ["d", ctrl, null, null],
  ["r", ctrl, null, null],
  ["_", ctrlShift, null, null],
  ["[", ctrl, null, null],
  // Linux: the app's keys take Shift, or keys a shell has no use for.
  ["T", ctrlShift, "new-tab", null],
  ["W", ctrlShift, "close-tab", null],
  ["F", ctrlShift, "find", null],
  ["B", ctrlShift, "toggle-sidebar", null],
  ["C", ctrlShift, "copy", null],
  ["V", ctrlShift, "paste", null],
  ["PageDown", ctrl, "next-tab", null],
  ["PageUp", ctrl, "previous-tab", null],
  ["PageDown", ctrlShift, null, null],
  ["{", ctrlShift, null, null],
  ["}", ctrlShift, null, null],
  ["X", ctrlShift, null, null],
  // Zoom follows desktop terminals on Linux and Cmd on macOS.
  ["=", ctrl, "zoom-in", null],
  ["+", ctrlShift, "zoom-in", null],
  ["-", ctrl, "zoom-out", null],
  ["0", ctrl, "zoom-reset", null],
  ["=", cmd, null, "zoom-in"],
  ["+", cmdShift, null, "zoom-in"],
  ["-", cmd, null, "zoom-out"],
  ["0", cmd, null, "zoom-reset"],
  // macOS keeps Cmd.
  ["t", cmd, null, "new-tab"],
  ["w", cmd, null, "close-tab"],
  ["f", cmd, null, "find"],
  ["B", cmd, null, "toggle-sidebar"],
  ["c", cmd, null, "copy"],
  ["v", cmd, null, "paste"],
  ["[", cmdShift, null, "previous-tab"],
  ["{", cmdShift, null, "previous-tab"],
  ["]", cmdShift, null, "next-tab"],
  ["}", cmdShift, null, "next-tab"],
  ["[", cmd, null, null],
  ["T", cmdShift, null, null],
  // Alt or a second modifier leaves the key to the terminal.
  ["T", { ctrlKey: true, shiftKey: true, altKey: true }, null, null],
  ["t", { metaKey: true, altKey: true }, null, null],
  ["t", { metaKey: true, ctrlKey: true }, null, null],
  ["T", { ctrlKey: true, shiftKey: true, metaKey: true }, null, null],
  // Keys without a modifier are typed.
  ["t", {}, null, null],
  ["PageDown", {}, null, null],
  ["=", {}, null, null],
];

describe("appAction", () => {
  const cases = TABLE.flatMap(([key, mods, linux, mac]) => [
    [key, mods, "linux" as KeyPlatform, linux] as const,
    [key, mods, "mac" as KeyPlatform, mac] as const,
  ]);
  it.each(cases)("%s %j on %s → %s", (key, mods, platform, expected) => {
    const e: KeyLike = { key, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, ...mods };
    expect(appAction(e, platform)).toBe(expected);
  });
});

describe("shortcutLabel", () => {
  it.each([
    ["new-tab", "linux", "Ctrl+Shift+T"],
    ["new-tab", "mac", "Cmd+T"],
    ["close-tab", "linux", "Ctrl+Shift+W"],
    ["next-tab", "linux", "Ctrl+PageDown"],
    ["toggle-sidebar", "linux", "Ctrl+Shift+B"],
    ["toggle-sidebar", "mac", "Cmd+B"],
  ] as const)("%s on %s reads %s", (action, platform, label) => {
    expect(shortcutLabel(action, platform)).toBe(label);
  });

  it("puts the keys after the text", () => {
    expect(withShortcut("New tab", "new-tab", "linux")).toBe("New tab (Ctrl+Shift+T)");
    expect(withShortcut("New tab", "new-tab", "mac")).toBe("New tab (Cmd+T)");
  });

  // Each label, read back as a key press, is the action it names: the words never drift from the keys.
  it.each(["linux", "mac"] as const)("every %s label presses its own action", (platform) => {
    const actions: AppAction[] = ["new-tab", "close-tab", "previous-tab", "next-tab", "find", "toggle-sidebar", "copy", "paste", "zoom-in", "zoom-out", "zoom-reset"];
    for (const action of actions) {
      const parts = shortcutLabel(action, platform).split(/\+(?=.)/);
      const key = parts.at(-1)!;
      const shiftKey = parts.includes("Shift");
      const e: KeyLike = {
        key: shiftKey && key.length === 1 ? key.toUpperCase() : key,
        ctrlKey: parts.includes("Ctrl"),
        metaKey: parts.includes("Cmd"),
        shiftKey,
        altKey: false,
      };
      expect(appAction(e, platform), `${action} on ${platform}`).toBe(action);
    }
  });
});
