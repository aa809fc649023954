// Asking a terminal tab for the keyboard focus, from anywhere in the page: the tab with that
// session listens while it is mounted.

/** Window event asking one tab (detail = its session id) to take the keyboard focus. */
export const TERMINAL_FOCUS_EVENT = "terminal:focus";

export function requestTerminalFocus(sessionId: string): void {
  window.dispatchEvent(new CustomEvent(TERMINAL_FOCUS_EVENT, { detail: sessionId }));
}
