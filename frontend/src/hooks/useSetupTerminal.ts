// The read-mostly terminal view of a running installer: font size 13, the
// dark palette whatever the page's theme (installer output is written for
// dark terminals), fitted to its card, its size passed to the installer's
// PTY. Ends of life: the owning screen unmounts (size watch stopped, input
// listener dropped, widget disposed). The widget's code loads when the view first opens;
// what is written meanwhile waits for it.
import { useCallback, useEffect, useRef } from "react";
import type { Terminal } from "@xterm/xterm";
import { ResizeSetup } from "../backend/app";
import { DARK_TERMINAL_THEME, TERMINAL_FONT_FAMILY } from "../lib/terminalTheme";
import { loadTerminalWidget, type TerminalWidget } from "../lib/terminalWidget";
import { errorText } from "../lib/errorText";

const SETUP_FONT_SIZE = 13;

export interface SetupTerminal {
  /** Attach to the element the widget should fill. */
  containerRef: (el: HTMLDivElement | null) => void;
  write(data: string): void;
  clear(): void;
  /** Creates the widget as soon as its code is in and its container is mounted; writes wait for it. */
  ensureOpen(): void;
}

/**
 * @param onInput receives what the user types; it decides where it goes
 *   (the current installer, or nowhere when none runs).
 * @param lazy when set, the widget is created only by ensureOpen().
 */
export function useSetupTerminal(onInput: (data: string) => void, lazy = false): SetupTerminal {
  const termRef = useRef<Terminal | null>(null);
  const elRef = useRef<HTMLDivElement | null>(null);
  const cleanupRef = useRef<(() => void) | null>(null);
  const pending = useRef<string[]>([]);
  const wanted = useRef(!lazy);
  const inputRef = useRef(onInput);
  inputRef.current = onInput;

  const create = useCallback((widget: TerminalWidget) => {
    const el = elRef.current;
    if (!el || termRef.current) return; // gone, or opened already
    const term = new widget.Terminal({
      cursorBlink: true,
      fontSize: SETUP_FONT_SIZE,
      fontFamily: TERMINAL_FONT_FAMILY,
      lineHeight: 1.2,
      scrollback: 5000,
      theme: DARK_TERMINAL_THEME,
      allowProposedApi: false,
    });
    const fit = new widget.FitAddon();
    term.loadAddon(fit);
    term.loadAddon(new widget.WebLinksAddon((_e, uri) => window.open(uri, "_blank", "noopener,noreferrer")));
    el.replaceChildren(); // an earlier failure's message
    term.open(el);
    const fitAndSend = () => {
      try {
        fit.fit();
      } catch {
        return; // hidden: nothing to fit to yet
      }
      ResizeSetup(term.rows, term.cols).catch(() => {});
    };
    fitAndSend();
    const input = term.onData((data) => inputRef.current(data));
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => fitAndSend());
    observer?.observe(el);
    termRef.current = term;
    for (const piece of pending.current) term.write(piece);
    pending.current = [];
    cleanupRef.current = () => {
      observer?.disconnect();
      input.dispose();
      term.dispose();
    };
  }, []);

  const open = useCallback(() => {
    if (!elRef.current || termRef.current) return;
    loadTerminalWidget().then(create, (err: unknown) => {
      // The output stays queued; say why the view is empty where the output would be.
      const el = elRef.current;
      if (!el || termRef.current) return;
      el.textContent = `The terminal view could not load: ${errorText(err)}`;
    });
  }, [create]);

  const containerRef = useCallback(
    (el: HTMLDivElement | null) => {
      elRef.current = el;
      if (el && wanted.current) open();
    },
    [open],
  );

  useEffect(
    () => () => {
      cleanupRef.current?.();
      cleanupRef.current = null;
      termRef.current = null;
    },
    [],
  );

  return {
    containerRef,
    write: useCallback((data: string) => {
      if (termRef.current) termRef.current.write(data);
      else pending.current.push(data);
    }, []),
    clear: useCallback(() => {
      pending.current = [];
      termRef.current?.reset();
    }, []),
    ensureOpen: useCallback(() => {
      wanted.current = true;
      open();
    }, [open]),
  };
}
