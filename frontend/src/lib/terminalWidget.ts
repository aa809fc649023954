// The terminal widget and its add-ons, loaded on first need: the page's first screen does not
// wait for their code, the biggest part of the page's own. Every terminal on the page (the tabs
// and the setup screens' views) is built from this one load, through createTerminalWidget.
export type TerminalWidget = typeof import("@xterm/xterm") &
  typeof import("@xterm/addon-fit") &
  typeof import("@xterm/addon-web-links") &
  typeof import("@xterm/addon-search") &
  typeof import("@xterm/addon-serialize");

let loading: Promise<TerminalWidget> | null = null;

export function loadTerminalWidget(): Promise<TerminalWidget> {
  loading ??= Promise.all([
    import("@xterm/xterm"),
    import("@xterm/addon-fit"),
    import("@xterm/addon-web-links"),
    import("@xterm/addon-search"),
    import("@xterm/addon-serialize"),
  ]).then(([xterm, fit, links, search, serialize]) => ({ ...xterm, ...fit, ...links, ...search, ...serialize }));
  // A failed load is tried again next time rather than remembered.
  loading.catch(() => {
    loading = null;
  });
  return loading;
}
