import type { ITerminalAddon, Terminal } from "@xterm/xterm";
import { zoomShortcut } from "./shortcuts";

export const DEFAULT_FONT_SIZE = 14;
export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 32;

export function clampFontSize(size: number): number {
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, Math.round(size)));
}

/** Next font size for a zoom step; a downward wheel (positive delta) shrinks. */
export function zoomedFontSize(current: number, action: "zoom-in" | "zoom-out" | "zoom-reset"): number {
  if (action === "zoom-reset") return DEFAULT_FONT_SIZE;
  return clampFontSize(current + (action === "zoom-in" ? 1 : -1));
}

/**
 * Zooms a terminal with the zoom keys and with Ctrl (Cmd) + wheel over `area`; `onZoom` runs
 * after each change (to fit the widget and pass its new size on). The keys are heard on the whole
 * page: every mounted terminal zooms for itself, so all tabs change together.
 */
export function zoomAddon(area: HTMLElement, onZoom: () => void): ITerminalAddon {
  let term: Terminal | null = null;
  const setFontSize = (size: number) => {
    if (!term) return;
    term.options.fontSize = clampFontSize(size);
    onZoom();
  };
  const current = () => term?.options.fontSize ?? DEFAULT_FONT_SIZE;
  const onWheel = (e: WheelEvent) => {
    if (!(e.metaKey || e.ctrlKey) || e.deltaY === 0) return;
    e.preventDefault();
    setFontSize(current() + (e.deltaY > 0 ? -1 : 1));
  };
  const onKey = (e: KeyboardEvent) => {
    const action = zoomShortcut(e);
    if (!action) return;
    e.preventDefault();
    setFontSize(zoomedFontSize(current(), action));
  };
  return {
    activate(t) {
      term = t;
      area.addEventListener("wheel", onWheel, { passive: false, capture: true });
      document.addEventListener("keydown", onKey, true);
    },
    dispose() {
      area.removeEventListener("wheel", onWheel, { capture: true });
      document.removeEventListener("keydown", onKey, true);
      term = null;
    },
  };
}
