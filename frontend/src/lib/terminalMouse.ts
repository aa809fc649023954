// The mouse buttons a terminal takes for itself, as desktop terminals do: what is selected becomes
// the primary selection, a middle click pastes it, a right click opens the page's own menu.
import type { ITerminalAddon, Terminal } from "@xterm/xterm";
import { primarySelection, setPrimarySelection } from "./primarySelection";

/** Where a right click asks for the menu, in window coordinates, and whether Copy has anything to copy. */
export interface MenuRequest {
  x: number;
  y: number;
  canCopy: boolean;
}

/** Listens on `area`, the element the widget fills; `onMenu` opens the menu. */
export function mouseAddon(area: HTMLElement, onMenu: (request: MenuRequest) => void): ITerminalAddon {
  let term: Terminal | null = null;
  let selection: { dispose(): void } | null = null;

  // A program that reads the mouse (an editor, a pager) gets the middle and right buttons;
  // Shift still reaches the terminal's own actions, as in desktop terminals.
  const mouseIsTerminals = (t: Terminal, e: MouseEvent) => t.modes.mouseTrackingMode === "none" || e.shiftKey;
  // A web view that knows the desktop's primary selection pastes it itself, as a paste event
  // in the same turn as the button's release (text selected in any program then arrives);
  // where none came, the page's own selection is pasted instead, so the text arrives once.
  let middlePending = false;
  let nativePaste = false;
  const onMiddleDown = (e: MouseEvent) => {
    if (!term || e.button !== 1 || !mouseIsTerminals(term, e)) return;
    term.focus();
  };
  const onMiddleUp = (e: MouseEvent) => {
    if (!term || e.button !== 1 || !mouseIsTerminals(term, e)) return;
    middlePending = true;
    nativePaste = false;
    setTimeout(() => {
      middlePending = false;
      const text = primarySelection();
      if (!nativePaste && text !== "") term?.paste(text);
    }, 0);
  };
  const onPaste = () => {
    if (middlePending) nativePaste = true;
  };
  const onContextMenu = (e: MouseEvent) => {
    if (!term || !mouseIsTerminals(term, e)) return;
    // The widget's own handler would take the keyboard back for the browser's menu, closing ours.
    e.preventDefault();
    e.stopPropagation();
    onMenu({ x: e.clientX, y: e.clientY, canCopy: term.hasSelection() });
  };

  return {
    activate(t) {
      term = t;
      selection = t.onSelectionChange(() => {
        if (t.hasSelection()) setPrimarySelection(t.getSelection());
      });
      area.addEventListener("mousedown", onMiddleDown, true);
      area.addEventListener("mouseup", onMiddleUp, true);
      area.addEventListener("paste", onPaste, true);
      area.addEventListener("contextmenu", onContextMenu, true);
    },
    dispose() {
      selection?.dispose();
      area.removeEventListener("mousedown", onMiddleDown, true);
      area.removeEventListener("mouseup", onMiddleUp, true);
      area.removeEventListener("paste", onPaste, true);
      area.removeEventListener("contextmenu", onContextMenu, true);
      term = null;
    },
  };
}
