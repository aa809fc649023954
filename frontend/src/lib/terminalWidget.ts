// The terminal widget and the add-ons the setup screens use, loaded on first need: the page's
// first screen does not wait for their code, the biggest part of the page's own.
export type TerminalWidget = typeof import("@xterm/xterm") &
  typeof import("@xterm/addon-fit") &
  typeof import("@xterm/addon-web-links");

let loading: Promise<TerminalWidget> | null = null;

export function loadTerminalWidget(): Promise<TerminalWidget> {
  loading ??= Promise.all([import("@xterm/xterm"), import("@xterm/addon-fit"), import("@xterm/addon-web-links")]).then(
    ([xterm, fit, links]) => ({ ...xterm, ...fit, ...links }),
  );
  // A failed load is tried again next time rather than remembered.
  loading.catch(() => {
    loading = null;
  });
  return loading;
}
