// One terminal widget in a container, built the same way for every terminal on the page (the
// tabs and the setup screens' views): its code loaded on first need, the add-ons every one has
// (fitting, links opened outside the page), what the user types passed on, and output fed to it
// under flow control (see TerminalFeed). Features that only some terminals have come as add-ons,
// `{activate, dispose}` pieces loaded with load().
//
// Output offered before the code has arrived waits, in order, and reaches the widget right after
// it opens. A failed load leaves the handle waiting, its output kept, until retry().
//
// Ends of life: dispose(), before the code arrives (no widget is ever made) or after it (add-ons
// disposed, input listener released, widget disposed). Either way every promise a write returned
// settles, so the bridge never waits for a widget that is gone.
import type { IDisposable, ITerminalAddon, ITheme, Terminal } from "@xterm/xterm";
import type { FitAddon } from "@xterm/addon-fit";
import type { SearchAddon } from "@xterm/addon-search";
import type { SerializeAddon } from "@xterm/addon-serialize";
import { KEPT_LINES } from "./screenSnapshot";
import { TerminalFeed, type Output } from "./TerminalFeed";
import { TERMINAL_FONT_FAMILY } from "./terminalTheme";
import { loadTerminalWidget, type TerminalWidget } from "./terminalWidget";

export interface TerminalWidgetOptions {
  fontSize: number;
  theme: ITheme;
  /** Find in the scrollback (the search add-on, reached through `search`). */
  search?: boolean;
  /** The screen as text, for keeping it (the serialise add-on, reached through `serializer`). */
  serialize?: boolean;
  /** Output the widget may have waiting before offer() returns a promise to wait for; see TerminalFeed. */
  backlogLimit?: number;
  /** Joins each task's output into one write (the default), or writes each piece at once; see TerminalFeed. */
  joinOutput?: boolean;
  /** What the user types. */
  onInput?: (data: string) => void;
  /**
   * The widget is open in its container (never during createTerminalWidget's own call); output
   * offered meanwhile is written right after this returns.
   */
  onOpen?: (term: Terminal) => void;
  /** The widget's code could not load. */
  onLoadFailed?: (err: unknown) => void;
}

export interface TerminalWidgetHandle {
  /** The widget, once open. */
  readonly term: Terminal | null;
  /** The search add-on, once open, when asked for. */
  readonly search: SearchAddon | null;
  /** The serialise add-on, once open, when asked for. */
  readonly serializer: SerializeAddon | null;
  /** Output for the widget, after everything before it; a promise to wait for when the widget is behind. */
  offer(data: Output): Promise<void> | undefined;
  /** Text for the widget; the promise settles once it is parsed (or the widget is gone). */
  write(text: string): Promise<void>;
  /** Fits the widget to its container; false while there is nothing to fit (not open, or hidden). */
  fit(): boolean;
  /** Activates `addon` once the widget is open (at once if it is); it is disposed with the widget. Ignored after dispose(). */
  load(addon: ITerminalAddon): void;
  /** Clears the screen, and drops output still waiting for the widget's code. */
  reset(): void;
  /** After a failed load, tries loading again; otherwise does nothing. */
  retry(): void;
  dispose(): void;
}

function openExternal(uri: string): void {
  // No back-reference: the opened page cannot reach this one.
  window.open(uri, "_blank", "noopener,noreferrer");
}

export function createTerminalWidget(container: HTMLElement, options: TerminalWidgetOptions): TerminalWidgetHandle {
  let state: "loading" | "failed" | "open" | "disposed" = "loading";
  let term: Terminal | null = null;
  let fitter: FitAddon | null = null;
  let search: SearchAddon | null = null;
  let serializer: SerializeAddon | null = null;
  let input: IDisposable | null = null;
  const addons: ITerminalAddon[] = [];
  // Writes handed over before the widget is open, with their parse callbacks.
  let waiting: [Output, (() => void) | undefined][] = [];

  const feed = new TerminalFeed(
    (data, done) => {
      if (term) term.write(data, done);
      else waiting.push([data, done]);
    },
    options.backlogLimit,
    { join: options.joinOutput },
  );

  const open = (widget: TerminalWidget) => {
    if (state !== "loading") return; // disposed while the code was on its way
    const t = new widget.Terminal({
      cursorBlink: true,
      fontSize: options.fontSize,
      fontFamily: TERMINAL_FONT_FAMILY,
      lineHeight: 1.2,
      scrollback: KEPT_LINES,
      theme: options.theme,
      // The search add-on's match highlighting (and with it the match count) uses the widget's
      // decoration API, which it still labels proposed.
      allowProposedApi: options.search === true,
    });
    fitter = new widget.FitAddon();
    t.loadAddon(fitter);
    t.loadAddon(new widget.WebLinksAddon((_event, uri) => openExternal(uri)));
    if (options.search) t.loadAddon((search = new widget.SearchAddon()));
    if (options.serialize) t.loadAddon((serializer = new widget.SerializeAddon()));
    container.replaceChildren(); // an earlier failure's message
    t.open(container);
    if (options.onInput) input = t.onData(options.onInput);
    term = t;
    state = "open";
    for (const addon of addons) addon.activate(t);
    options.onOpen?.(t);
    const ready = waiting;
    waiting = [];
    for (const [data, done] of ready) t.write(data, done);
  };

  const load = () => {
    state = "loading";
    loadTerminalWidget().then(open, (err: unknown) => {
      if (state !== "loading") return;
      state = "failed";
      options.onLoadFailed?.(err);
    });
  };
  load();

  return {
    get term() {
      return term;
    },
    get search() {
      return search;
    },
    get serializer() {
      return serializer;
    },
    offer: (data) => feed.offer(data),
    write: (text) => feed.write(text),
    fit() {
      if (!fitter) return false;
      try {
        fitter.fit();
        return true;
      } catch {
        return false; // a hidden container has no size to fit to
      }
    },
    load(addon) {
      if (state === "disposed") return;
      addons.push(addon);
      if (term) addon.activate(term);
    },
    reset() {
      for (const [, done] of waiting.splice(0)) done?.();
      term?.reset();
    },
    retry() {
      if (state === "failed") load();
    },
    dispose() {
      if (state === "disposed") return;
      const opened = term !== null;
      state = "disposed";
      // A disposed widget never calls back: settle what is outstanding here.
      feed.close();
      waiting = [];
      if (opened) for (const addon of [...addons].reverse()) addon.dispose();
      addons.length = 0;
      input?.dispose();
      term?.dispose();
      term = fitter = search = serializer = null;
    },
  };
}

/** Calls `onResize` whenever the container's size changes, where the page can watch sizes. */
export function resizeAddon(container: HTMLElement, onResize: () => void): ITerminalAddon {
  let observer: ResizeObserver | null = null;
  return {
    activate() {
      if (typeof ResizeObserver === "undefined") return;
      observer = new ResizeObserver(() => onResize());
      observer.observe(container);
    },
    dispose() {
      observer?.disconnect();
      observer = null;
    },
  };
}
