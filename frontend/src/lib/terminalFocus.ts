// Asking a terminal tab for the keyboard focus, from anywhere in the page: the tab with that
// session listens while its widget is open.
import type { ITerminalAddon, Terminal } from "@xterm/xterm";

/** Window event asking one tab (detail = its session id) to take the keyboard focus. */
export const TERMINAL_FOCUS_EVENT = "terminal:focus";

export function requestTerminalFocus(sessionId: string): void {
  window.dispatchEvent(new CustomEvent(TERMINAL_FOCUS_EVENT, { detail: sessionId }));
}

/** Gives the widget the keyboard focus whenever it is asked for on behalf of `sessionId`. */
export function focusAddon(sessionId: string): ITerminalAddon {
  let term: Terminal | null = null;
  const onRequest = (e: Event) => {
    if ((e as CustomEvent).detail === sessionId) term?.focus();
  };
  return {
    activate(t) {
      term = t;
      window.addEventListener(TERMINAL_FOCUS_EVENT, onRequest);
    },
    dispose() {
      window.removeEventListener(TERMINAL_FOCUS_EVENT, onRequest);
      term = null;
    },
  };
}
