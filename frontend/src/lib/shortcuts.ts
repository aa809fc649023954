// Keyboard shortcuts of the main workspace. Cmd is the macOS key; Ctrl is
// accepted everywhere so the same keys work on Linux and in a browser.

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

export type TabShortcut = "new-tab" | "close-tab" | "previous-tab" | "next-tab";
export type ZoomShortcut = "zoom-in" | "zoom-out" | "zoom-reset";

function commandHeld(e: KeyLike): boolean {
  return (e.metaKey || e.ctrlKey) && !e.altKey;
}

export function tabShortcut(e: KeyLike): TabShortcut | null {
  if (!commandHeld(e)) return null;
  if (e.shiftKey) {
    if (e.key === "[" || e.key === "{") return "previous-tab";
    if (e.key === "]" || e.key === "}") return "next-tab";
    return null;
  }
  const key = e.key.toLowerCase();
  if (key === "t") return "new-tab";
  if (key === "w") return "close-tab";
  return null;
}

export function zoomShortcut(e: KeyLike): ZoomShortcut | null {
  if (!commandHeld(e)) return null;
  if (e.key === "=" || e.key === "+") return "zoom-in";
  if (e.key === "-" || e.key === "_") return "zoom-out";
  if (e.key === "0") return "zoom-reset";
  return null;
}

/** Cmd/Ctrl+B folds the sidebar away. */
export function isSidebarShortcut(e: KeyLike): boolean {
  return commandHeld(e) && !e.shiftKey && e.key.toLowerCase() === "b";
}

/** Cmd/Ctrl+F opens the find bar of the terminal that has the keyboard. */
export function isFindShortcut(e: KeyLike): boolean {
  return commandHeld(e) && !e.shiftKey && e.key.toLowerCase() === "f";
}

/** Keys the page handles itself; the terminal must not also send them to the shell. */
export function isAppShortcut(e: KeyLike): boolean {
  return tabShortcut(e) !== null || zoomShortcut(e) !== null || isSidebarShortcut(e) || isFindShortcut(e);
}
