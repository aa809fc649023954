// Which keys belong to the app and which to the terminal, per platform. One table decides for
// both the window's shortcut handling and each terminal widget, so a key is never both typed
// into the shell and acted on.
//
// macOS: Cmd+key is the app's, Ctrl+key the terminal's. Linux follows its desktop terminals:
// every plain Ctrl+letter goes to the shell (Ctrl+W deletes a word, Ctrl+T transposes, Ctrl+B/F
// move the cursor), so the app's own keys take Shift (Ctrl+Shift+T/W/F/B/C/V) or keys a shell
// has no use for (Ctrl+PageUp/PageDown); zoom is Ctrl+= / Ctrl+- / Ctrl+0 as in those terminals,
// while Ctrl+_ (readline's undo) still reaches the shell.
import { isMacPlatform } from "./platformWords";

export type KeyPlatform = "mac" | "linux";

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

export type TabShortcut = "new-tab" | "close-tab" | "previous-tab" | "next-tab";
export type ZoomShortcut = "zoom-in" | "zoom-out" | "zoom-reset";
export type AppAction = TabShortcut | ZoomShortcut | "find" | "toggle-sidebar" | "copy" | "paste";

/** The platform whose conventions the page follows: the machine it runs on. */
export function keyPlatform(): KeyPlatform {
  return typeof navigator !== "undefined" && isMacPlatform() ? "mac" : "linux";
}

// Letters the app takes: with Cmd on macOS, with Ctrl+Shift on Linux.
const LETTERS: Record<string, AppAction> = {
  t: "new-tab",
  w: "close-tab",
  f: "find",
  b: "toggle-sidebar",
  c: "copy",
  v: "paste",
};

function zoomAction(key: string): ZoomShortcut | null {
  if (key === "=" || key === "+") return "zoom-in";
  if (key === "-") return "zoom-out";
  if (key === "0") return "zoom-reset";
  return null;
}

function macAction(e: KeyLike): AppAction | null {
  if (!e.metaKey || e.ctrlKey || e.altKey) return null;
  if (e.shiftKey) {
    if (e.key === "[" || e.key === "{") return "previous-tab";
    if (e.key === "]" || e.key === "}") return "next-tab";
    // Cmd+Shift+= is how most layouts type Cmd++.
    return e.key === "+" ? "zoom-in" : null;
  }
  return LETTERS[e.key.toLowerCase()] ?? zoomAction(e.key);
}

function linuxAction(e: KeyLike): AppAction | null {
  if (!e.ctrlKey || e.metaKey || e.altKey) return null;
  if (e.shiftKey) {
    // Ctrl+Shift+= types "+": zoom in, as Ctrl++ does in desktop terminals.
    if (e.key === "+") return "zoom-in";
    return LETTERS[e.key.toLowerCase()] ?? null;
  }
  if (e.key === "PageDown") return "next-tab";
  if (e.key === "PageUp") return "previous-tab";
  return zoomAction(e.key);
}

/** The app's action for a key press, or null when the key belongs to the terminal. */
export function appAction(e: KeyLike, platform: KeyPlatform = keyPlatform()): AppAction | null {
  return platform === "mac" ? macAction(e) : linuxAction(e);
}

export function tabShortcut(e: KeyLike, platform?: KeyPlatform): TabShortcut | null {
  const action = appAction(e, platform);
  return action === "new-tab" || action === "close-tab" || action === "previous-tab" || action === "next-tab" ? action : null;
}

export function zoomShortcut(e: KeyLike, platform?: KeyPlatform): ZoomShortcut | null {
  const action = appAction(e, platform);
  return action === "zoom-in" || action === "zoom-out" || action === "zoom-reset" ? action : null;
}

const MAC_LABELS: Record<AppAction, string> = {
  "new-tab": "Cmd+T",
  "close-tab": "Cmd+W",
  "previous-tab": "Cmd+Shift+[",
  "next-tab": "Cmd+Shift+]",
  find: "Cmd+F",
  "toggle-sidebar": "Cmd+B",
  copy: "Cmd+C",
  paste: "Cmd+V",
  "zoom-in": "Cmd+=",
  "zoom-out": "Cmd+-",
  "zoom-reset": "Cmd+0",
};

const LINUX_LABELS: Record<AppAction, string> = {
  "new-tab": "Ctrl+Shift+T",
  "close-tab": "Ctrl+Shift+W",
  "previous-tab": "Ctrl+PageUp",
  "next-tab": "Ctrl+PageDown",
  find: "Ctrl+Shift+F",
  "toggle-sidebar": "Ctrl+Shift+B",
  copy: "Ctrl+Shift+C",
  paste: "Ctrl+Shift+V",
  "zoom-in": "Ctrl+=",
  "zoom-out": "Ctrl+-",
  "zoom-reset": "Ctrl+0",
};

/** The keys of an action as this platform writes them in tooltips and menus: "Ctrl+Shift+T". */
export function shortcutLabel(action: AppAction, platform: KeyPlatform = keyPlatform()): string {
  return (platform === "mac" ? MAC_LABELS : LINUX_LABELS)[action];
}

/** A tooltip or menu text with its keys: "New tab (Ctrl+Shift+T)". */
export function withShortcut(text: string, action: AppAction, platform?: KeyPlatform): string {
  return `${text} (${shortcutLabel(action, platform)})`;
}
